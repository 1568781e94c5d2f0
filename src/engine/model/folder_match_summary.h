#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/folder_match_kind.h"
#include "engine/support/json.h"

namespace quorvane {

// A folder-match summary names at most this many of the group's other roots. Every root of a group
// carries a summary, so a whole list in each would grow with the square of the group; the group's
// roots are kept once, with the group (its identifier names it).
inline constexpr std::size_t kListedFolderMatchPeers = 8;

// Tells a folder node that it is one root of a group of identical folder trees, naming some others.
struct FolderMatchSummary {
    std::string groupID;
    FolderMatchKind kind = FolderMatchKind::exactDirectoryTree;
    // Node identifiers of the group's first other roots, in the group's order, at most
    // kListedFolderMatchPeers of them (summaries stored before that cap may name more).
    std::vector<std::string> peerNodeIDs;
    std::int64_t sharedBytes = 0;
    double sourceCoveredPercent = 0;
    double targetCoveredPercent = 0;
    bool isMaximalRoot = false;
    // The group's roots, this one included. Absent in summaries stored before the peer list was
    // capped: their list names every other root. Stored under "rootCount" only when present.
    std::optional<std::int64_t> rootCount{};

    static FolderMatchSummary fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const FolderMatchSummary&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::FolderMatchSummary> {
    std::size_t operator()(const quorvane::FolderMatchSummary& value) const noexcept;
};
