#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/category_size.h"
#include "engine/model/cleanup_risk.h"
#include "engine/model/directory_fingerprint.h"
#include "engine/model/duplicate_summary.h"
#include "engine/model/file_category.h"
#include "engine/model/folder_match_summary.h"
#include "engine/model/node_kind.h"
#include "engine/model/node_sizes.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// One node of a scan tree, linked to its parent by identifier. Top-level nodes carry the parent
// "root"; a node read without a parent keeps none.
struct ScanNode {
    std::string id;
    std::optional<std::string> parentID;
    std::string volumeID;
    std::string name;
    std::string pathHint;
    NodeKind kind = NodeKind::file;
    FileCategory category = FileCategory::other;
    std::int64_t fileCount = 0;
    std::optional<Timestamp> modifiedAt;
    NodeSizes sizes;
    CleanupRisk risk = CleanupRisk::nearZero;
    std::optional<DuplicateSummary> duplicate;
    std::optional<DirectoryFingerprint> directoryFingerprint;
    std::optional<FolderMatchSummary> folderMatch;
    // Sizes and files by category, as far as the scan knew them, of what the node stands for without
    // showing it one by one: on a roll-up node, what it folds; on a folder node that has no child in
    // the list (a folder at the visual depth, or one whose items were all left out), all it holds.
    // Whatever the sizes hold beyond these belongs to no known category. Empty for every other node,
    // and for nodes stored before the scan kept it (a folder at the visual depth then had a roll-up
    // child holding them). Stored under "categorySizes" only when not empty, so that readers that
    // do not know the key read the node as before.
    std::vector<CategorySize> categorySizes{};
    // A folder on another file system below the scanned one (a mount, a subvolume of its own
    // device): named, never walked, so its sizes are 0 and say nothing of what it holds. Stored
    // under "otherFileSystem" only when true, so that readers that do not know the key read the
    // node as an empty folder, and nodes stored before read as before.
    bool otherFileSystem = false;

    static ScanNode fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ScanNode&) const = default;
};

// The identifier prefix of a roll-up node. On the wire a roll-up is a "directory" (see toWire); a
// "directory" read with this prefix is a roll-up.
inline constexpr std::string_view kRollUpIDPrefix = "aggregate-";

// True for a roll-up node. It has no children of its own in the node list and no item on disk.
inline bool isRollUpNode(const ScanNode& node) noexcept { return node.kind == NodeKind::rollUp; }

} // namespace quorvane

template <>
struct std::hash<quorvane::ScanNode> {
    std::size_t operator()(const quorvane::ScanNode& value) const noexcept;
};
