#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/folder_match_kind.h"
#include "engine/support/json.h"

namespace quorvane {

// Tells a folder node that it is one root of a group of identical folder trees, naming the others.
struct FolderMatchSummary {
    std::string groupID;
    FolderMatchKind kind = FolderMatchKind::exactDirectoryTree;
    std::vector<std::string> peerNodeIDs;
    std::int64_t sharedBytes = 0;
    double sourceCoveredPercent = 0;
    double targetCoveredPercent = 0;
    bool isMaximalRoot = false;

    static FolderMatchSummary fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const FolderMatchSummary&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::FolderMatchSummary> {
    std::size_t operator()(const quorvane::FolderMatchSummary& value) const noexcept;
};
