#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "engine/treemap/rect.h"
#include "engine/treemap/treemap_item.h"
#include "engine/treemap/treemap_placement.h"

namespace quorvane::SquarifiedTreemap {

// Divides `in` into one tile per item of positive weight, each tile's area proportional to its weight, in
// rows that keep the tiles close to square. Tiles come in the order of the sorted items: larger weight first,
// equal weights by identifier. An unusable input (no positive weight, a rectangle without area) yields nothing.
std::vector<TreemapPlacement> layout(const std::vector<TreemapItem>& items, const Rect& in);

// The same layout for callers that map tiles back to records of their own: `index` is carried through
// untouched and `id` (which must outlive the call) only breaks ties between equal weights.
struct IndexedItem {
    std::string_view id;
    double value = 0;
    std::size_t index = 0;
};

struct IndexedPlacement {
    std::size_t index = 0;
    Rect rect;
};

std::vector<IndexedPlacement> layoutIndexed(std::vector<IndexedItem> items, const Rect& in);

// Worst aspect ratio of a row of tile areas laid along a side of length `side`, computed directly from the row;
// the largest finite double stands for a row that cannot be used.
double worstAspect(std::span<const double> areas, double side) noexcept;

// The row's worst aspect ratio kept incrementally (running sum, smallest and largest area), so that testing one
// more item costs O(1). Gives bit for bit what worstAspect gives for the same areas added in the same order.
class RowAspect {
public:
    void add(double area) noexcept;
    void clear() noexcept { *this = RowAspect{}; }
    bool isEmpty() const noexcept { return m_count == 0; }

    double worst(double side) const noexcept;
    // worstAspect of the row with `area` appended, without changing the row.
    double worstWith(double area, double side) const noexcept;

private:
    std::size_t m_count = 0;
    double m_sum = 0;
    double m_smallest = 0;
    double m_largest = 0;
};

} // namespace quorvane::SquarifiedTreemap
