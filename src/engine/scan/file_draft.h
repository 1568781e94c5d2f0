#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/duplicate_summary.h"
#include "engine/model/file_category.h"
#include "engine/model/node_kind.h"
#include "engine/model/scan_node.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// A file or link that may become a file node.
struct FileDraft {
    std::string path;
    std::string parentPath;
    std::string name;
    std::int64_t depth = 0;         // 0 directly in the root
    NodeKind kind = NodeKind::file; // file or symlink
    FileCategory category = FileCategory::other;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::optional<Timestamp> modifiedAt;

    // The file node; a duplicate summary makes its logical size count as duplicate bytes.
    ScanNode node(const std::optional<DuplicateSummary>& duplicate, std::string_view volumeID) const;

    bool operator==(const FileDraft&) const = default;
};

} // namespace quorvane
