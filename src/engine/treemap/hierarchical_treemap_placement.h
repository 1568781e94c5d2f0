#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/treemap/rect.h"

namespace quorvane {

// One tile of the nested treemap. A container's tile holds its header band along the top edge and,
// below it, the tiles of its children, which follow it directly in the layout's result.
struct HierarchicalTreemapPlacement {
    std::string id;
    std::optional<std::string> parentID; // the node's own parent, copied unchanged
    Rect rect;                           // the whole tile, header band included
    std::int64_t depth = 0;              // 0 for top-level tiles and the capacity strip
    bool isContainer = false;
    double headerHeight = 0; // 0 unless isContainer

    bool operator==(const HierarchicalTreemapPlacement&) const = default; // rectangles compare standardised
};

} // namespace quorvane

template <>
struct std::hash<quorvane::HierarchicalTreemapPlacement> {
    std::size_t operator()(const quorvane::HierarchicalTreemapPlacement& placement) const noexcept;
};
