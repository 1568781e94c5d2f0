#include "app/features/shared/node_part.h"

#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/unlisted_bytes.h"

namespace quorvane::app {

std::optional<std::int64_t> partFileCount(const ScanNode& node, std::optional<FileCategory> category) {
    std::int64_t known = 0;
    for (const CategorySize& part : node.categorySizes) {
        if (category && part.category == *category) return part.fileCount;
        known = AnalyticViews::saturatingAdd(known, part.fileCount);
    }
    if (category || !isRollUpNode(node)) return std::nullopt;
    return node.fileCount > known ? node.fileCount - known : 0;
}

std::string partTitle(const NodePart& part) {
    return part.category ? typeClusterTitle(*part.category) : UnlistedBytes::title();
}

} // namespace quorvane::app
