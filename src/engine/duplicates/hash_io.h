#pragma once

#include <cstddef>

#include "engine/support/file_reader.h"

namespace quorvane::HashIO {

// Bytes requested per read whenever the engine computes the SHA-256 of a whole file.
inline constexpr std::size_t chunkBytes = RegularFileReader::chunkBytes;
static_assert(chunkBytes == 4194304);

} // namespace quorvane::HashIO
