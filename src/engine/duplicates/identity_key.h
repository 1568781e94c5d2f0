#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/support/file_reader.h"

namespace quorvane {

// The device and inode named by an identity key of the form "…:dev:ino" (the scanner writes
// "major:minor:dev:ino"), so a file opened for hashing can be checked against the walk. Absent for
// the "path:" fallback form and for any key whose last two fields are not decimal numbers: such
// files are checked by their size alone.
std::optional<WalkedFile::Identity> identityOfKey(std::string_view identityKey);

// What the walk recorded of a file: its size and, where its key names one, its identity.
WalkedFile walkedFile(std::int64_t logicalBytes, std::string_view identityKey);

} // namespace quorvane
