#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/model/scan_node.h"

namespace quorvane::app::test {

// A node for a view's fixture tree: named by its id, its logical and allocated sizes both `bytes`.
inline ScanNode viewNode(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t bytes,
                         FileCategory category = FileCategory::documents) {
    ScanNode n;
    n.id = id;
    n.name = std::move(id);
    n.parentID = std::move(parent);
    n.kind = kind;
    n.category = category;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

} // namespace quorvane::app::test
