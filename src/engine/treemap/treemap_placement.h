#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/treemap/rect.h"

namespace quorvane {

// One output tile of the squarified layout, in the coordinate space of the rectangle laid out.
struct TreemapPlacement {
    std::string id;
    Rect rect;

    bool operator==(const TreemapPlacement&) const = default; // rectangles compare standardised
};

} // namespace quorvane

template <>
struct std::hash<quorvane::TreemapPlacement> {
    std::size_t operator()(const quorvane::TreemapPlacement& placement) const noexcept;
};
