#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quorvane {

// One weighted input of the squarified layout. Identifiers need not be unique: every item gets its own tile.
struct TreemapItem {
    std::string id;
    double value = 0; // only weights greater than 0 are laid out

    bool operator==(const TreemapItem&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::TreemapItem> {
    std::size_t operator()(const quorvane::TreemapItem& item) const noexcept;
};
