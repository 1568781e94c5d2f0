#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

// The record of one attempted operation of an execution. Absent optionals write no key. A path that
// is not valid UTF-8 is also written byte for byte under "originalPathBytes" / "trashedPathBytes"
// (percent-encoded as in a .trashinfo), which reading prefers when present.
struct CleanupJournalEntry {
    std::string id;                          // the plan operation's id
    std::string originalPath;                // the absolute path acted on, as the plan gives it
    std::optional<std::string> trashedPath;  // where the trash put the item, as it reported it
    bool symbolicLinkCreated = false;        // a link to the kept copy now stands at originalPath
    std::optional<std::string> errorMessage; // absent when the operation succeeded
    // The folders a permanent deletion left whole below the item because they lie on another file
    // system (a btrfs subvolume, a volume mounted inside), so the item stays with them under its
    // name; absent when none was met. Under "keptOtherFileSystems", optional.
    std::optional<std::int64_t> keptOtherFileSystems;

    static CleanupJournalEntry fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CleanupJournalEntry& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupJournalEntry> {
    std::size_t operator()(const quorvane::CleanupJournalEntry& value) const;
};
