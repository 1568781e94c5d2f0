#include "engine/treemap/squarified_treemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvane::SquarifiedTreemap {

namespace {

constexpr double unusableRow = std::numeric_limits<double>::max();

// The one place the ratio is computed, so the direct and the incremental form cannot drift apart.
double aspectOf(double sum, double smallest, double largest, double side) noexcept {
    if (!(sum > 0) || !(side > 0) || !(smallest > 0)) {
        return unusableRow;
    }
    return std::max((side * side * largest) / (sum * sum), (sum * sum) / (side * side * smallest));
}

// Sorting compact keys keeps the common comparisons in contiguous memory: equal weights (frequent with
// block-rounded sizes) are told apart by the first eight identifier bytes before the identifiers are read.
struct SortKey {
    double value;
    std::uint64_t idPrefix; // big-endian, zero-padded: orders like the bytes it holds
    std::size_t position;   // in the item list; the last tie-break, so the order is that of a stable sort
};

std::uint64_t prefixOf(std::string_view id) noexcept {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
    }
    return prefix;
}

// Larger weight first, equal weights by identifier (byte order), then by input order.
std::vector<SortKey> sortedOrder(const std::vector<IndexedItem>& items) {
    std::vector<SortKey> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keys.push_back({items[i].value, prefixOf(items[i].id), i});
    }
    std::sort(keys.begin(), keys.end(), [&items](const SortKey& a, const SortKey& b) {
        if (a.value != b.value) {
            return a.value > b.value;
        }
        if (a.idPrefix != b.idPrefix) {
            return a.idPrefix < b.idPrefix;
        }
        if (const int c = items[a.position].id.compare(items[b.position].id); c != 0) {
            return c < 0;
        }
        return a.position < b.position;
    });
    return keys;
}

struct AreaItem {
    std::size_t index;
    double area;
};

// Lays one row along the shorter side of the remaining rectangle `r` (which always has non-negative size),
// appends its tiles and shrinks `r`. The last tile reaches the far edge and absorbs rounding error.
void layoutRow(std::span<const AreaItem> row, Rect& r, std::vector<IndexedPlacement>& placements) {
    double sum = 0;
    for (const AreaItem& item : row) {
        sum += item.area;
    }
    if (!(sum > 0) || !(r.width > 0) || !(r.height > 0)) {
        // Rounding has used up the rectangle: the rest still get a tile each, of no size, at its edge, so
        // every weight keeps its tile.
        for (const AreaItem& item : row) {
            placements.push_back({item.index, Rect{r.x, r.y, 0, 0}});
        }
        return;
    }
    if (r.height <= r.width) {
        // A column along the left edge; a square counts as wide.
        const double t = std::min(sum / r.height, r.width);
        double y = r.y;
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            const double length = row[i].area / t;
            placements.push_back({row[i].index, Rect{r.x, y, t, std::max(length, 0.0)}});
            y += length;
        }
        placements.push_back({row.back().index, Rect{r.x, y, t, std::max(r.y + r.height - y, 0.0)}});
        r = Rect{r.x + t, r.y, std::max(r.width - t, 0.0), r.height};
    } else {
        // A band along the top edge.
        const double t = std::min(sum / r.width, r.height);
        double x = r.x;
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            const double length = row[i].area / t;
            placements.push_back({row[i].index, Rect{x, r.y, std::max(length, 0.0), t}});
            x += length;
        }
        placements.push_back({row.back().index, Rect{x, r.y, std::max(r.x + r.width - x, 0.0), t}});
        r = Rect{r.x, r.y + t, r.width, std::max(r.height - t, 0.0)};
    }
}

} // namespace

double worstAspect(std::span<const double> areas, double side) noexcept {
    if (areas.empty()) {
        return unusableRow;
    }
    double sum = 0;
    for (double a : areas) {
        sum += a;
    }
    const auto [smallest, largest] = std::minmax_element(areas.begin(), areas.end());
    return aspectOf(sum, *smallest, *largest, side);
}

void RowAspect::add(double area) noexcept {
    m_sum += area;
    m_smallest = m_count == 0 ? area : std::min(m_smallest, area);
    m_largest = m_count == 0 ? area : std::max(m_largest, area);
    ++m_count;
}

double RowAspect::worst(double side) const noexcept {
    return m_count == 0 ? unusableRow : aspectOf(m_sum, m_smallest, m_largest, side);
}

double RowAspect::worstWith(double area, double side) const noexcept {
    if (m_count == 0) {
        return aspectOf(area, area, area, side);
    }
    return aspectOf(m_sum + area, std::min(m_smallest, area), std::max(m_largest, area), side);
}

std::vector<IndexedPlacement> layoutIndexed(std::vector<IndexedItem> items, const Rect& in) {
    // Infinite weights and rectangles would only turn into NaN tiles: they count as unusable.
    std::erase_if(items, [](const IndexedItem& item) { return !(item.value > 0) || !std::isfinite(item.value); });
    const Rect bounds = in.standardized();
    if (items.empty() || !bounds.isFinite()) {
        return {};
    }
    const std::vector<SortKey> order = sortedOrder(items);

    double total = 0;
    for (const SortKey& key : order) {
        total += key.value;
    }
    const double area = bounds.width * bounds.height;
    if (!(area > 0) || !(total > 0) || !std::isfinite(area) || !std::isfinite(total)) {
        return {};
    }

    std::vector<AreaItem> areas;
    areas.reserve(items.size());
    for (const SortKey& key : order) {
        areas.push_back({items[key.position].index, area * (key.value / total)});
    }

    std::vector<IndexedPlacement> placements;
    placements.reserve(areas.size());
    Rect remaining = bounds;
    std::size_t rowBegin = 0;
    RowAspect row;
    // The side only changes when a row is laid out, so it is computed once per row.
    double side = std::max(std::min(remaining.width, remaining.height), 1.0);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const double a = areas[i].area;
        if (!row.isEmpty() && !(row.worstWith(a, side) <= row.worst(side))) {
            layoutRow(std::span(areas).subspan(rowBegin, i - rowBegin), remaining, placements);
            row.clear();
            rowBegin = i;
            side = std::max(std::min(remaining.width, remaining.height), 1.0);
        }
        row.add(a);
    }
    if (!row.isEmpty()) {
        layoutRow(std::span(areas).subspan(rowBegin), remaining, placements);
    }
    return placements;
}

std::vector<TreemapPlacement> layout(const std::vector<TreemapItem>& items, const Rect& in) {
    std::vector<IndexedItem> indexed;
    indexed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        indexed.push_back({items[i].id, items[i].value, i});
    }
    std::vector<TreemapPlacement> result;
    result.reserve(items.size());
    for (const IndexedPlacement& p : layoutIndexed(std::move(indexed), in)) {
        result.push_back({items[p.index].id, p.rect});
    }
    return result;
}

} // namespace quorvane::SquarifiedTreemap
