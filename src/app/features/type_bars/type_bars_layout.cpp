/*
 * Turns a flat list of scan nodes into one horizontal bar per folder, split by file category, and
 * works out where the bars go. TypeBarRows::build picks the zoom level's largest entries and their
 * segments, and TypeBarsLayout::build then gives those rows pixel rectangles for a given size. The
 * layout keeps rows and segments in the same order as its input, so the indices that rowAt and
 * segmentAt return also address TypeBarRows, as typeBarsSegmentText needs.
 */
#include "app/features/type_bars/type_bars_layout.h"

#include <algorithm>
#include <limits>

#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/node_part.h"
#include "app/features/shared/unlisted_bytes.h"
#include "app/features/shared/zoom_scope.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// a - b, clamped to the 64-bit range instead of overflowing. Subtracting a negative b can only
// overflow upwards and a positive b only downwards, so the sign of b picks the limit.
std::int64_t typeBarsDifference(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace

// Free capacity is measured by its allocated bytes in both modes; the logical size counts only for
// other kinds of node.
std::int64_t typeBarsValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    if (sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree) return node.sizes.logicalBytes;
    return node.sizes.allocatedBytes;
}

// A row index past the end is tolerated and gives the plain category title.
std::string typeBarsSegmentText(const TypeBarRows& rows, std::size_t row, const TypeBarRows::Segment& segment,
                                const NumberLocale& locale) {
    const std::optional<FileCategory> category =
        segment.unlisted ? std::nullopt : std::optional<FileCategory>(segment.category);
    std::string title = category ? typeClusterTitle(*category) : UnlistedBytes::title();
    if (row < rows.rows.size() && !rows.rows[row].ownFiles) {
        const ScanNode& node = rows.folder(rows.rows[row]);
        // A roll-up node's segment is named as a part of that node, but only when a file count is
        // known for it; otherwise the category title stays.
        if (isRollUpNode(node)) {
            const NodePart part{node.id, category, segment.bytes, partFileCount(node, category)};
            if (part.fileCount) title = partName(node, part, locale);
        }
    }
    return QVStrings::format("%@ · %@", "%@ · %@", {title, formatBytes(segment.bytes, locale)}, locale);
}

std::string_view TypeBarRows::id(const Row& row) const noexcept {
    return row.ownFiles ? ZoomScope::kOwnFilesID : std::string_view(folder(row).id);
}

// Without a zoom root the rows are the children of the node "root". A null list leaves the
// result's own default list in place, which is dereferenced right after.
TypeBarRows TypeBarRows::build(std::shared_ptr<const std::vector<ScanNode>> list,
                               const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                               const ChildIndex* given) {
    TypeBarRows result;
    if (list) result.nodes = std::move(list);
    const std::vector<ScanNode>& nodes = *result.nodes;
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(nodes, given, local);
    const std::string_view parentKey = zoomRootID ? std::string_view(*zoomRootID) : std::string_view("root");

    // Parallel lists: values[i] is the size of candidates[i]. Own files add a value but no
    // candidate, so their index equals candidates.size(), which is how the loop below recognises
    // them.
    std::vector<std::size_t> candidates;
    std::vector<std::int64_t> values;
    // A node without a parent is filed under "", which no parent key names.
    if (!parentKey.empty()) {
        for (const std::size_t child : index.children(parentKey)) {
            if (!holdsChildren(nodes[child].kind)) continue;
            candidates.push_back(child);
            values.push_back(typeBarsValue(nodes[child], sizeMode));
        }
    }
    // The level's own files compete for a row like one more folder, after folders of equal size.
    const std::optional<AnalyticViews::CategoryBytes> ownFiles = ZoomScope::ownFiles(index, zoomRootID, sizeMode);
    if (ownFiles) values.push_back(ownFiles->walkedTotal);
    for (const std::size_t kept : AnalyticViews::largestFirstCut(values, kMaxRows)) {
        Row row;
        row.totalBytes = values[kept];
        AnalyticViews::CategoryBytes sums;
        if (kept == candidates.size()) {
            row.ownFiles = true;
            sums = *ownFiles;
        } else {
            row.folder = candidates[kept];
            sums = AnalyticViews::categoryBytesOf(index, nodes[row.folder], sizeMode);
        }
        // What the folder holds beyond the bytes walked below it lies in no known category.
        if (sums.walkedTotal < row.totalBytes) {
            sums.unlisted =
                AnalyticViews::saturatingAdd(sums.unlisted, typeBarsDifference(row.totalBytes, sums.walkedTotal));
        }
        for (std::size_t category = 0; category < sums.bytes.size(); ++category) {
            if (sums.bytes[category] > 0)
                row.segments.push_back({static_cast<FileCategory>(category), sums.bytes[category], false});
        }
        // The category here is only a filler; the flag is what marks the segment as unlisted, so
        // readers must test it first.
        if (sums.unlisted > 0) row.segments.push_back({FileCategory::other, sums.unlisted, true});
        // Stable, so segments of equal size stay in category order with the unlisted one last.
        std::stable_sort(row.segments.begin(), row.segments.end(),
                         [](const Segment& a, const Segment& b) { return a.bytes > b.bytes; });
        result.rows.push_back(std::move(row));
    }
    return result;
}

// The lower bound keeps bars visible in a narrow view, where a row's contents may then extend past
// the given width.
double TypeBarsLayout::barArea(double width) noexcept {
    return std::max(kMinBarArea, width - kNameWidth - kBytesWidth - 40);
}

TypeBarsLayout TypeBarsLayout::build(const TypeBarRows& rows, QSizeF size) {
    TypeBarsLayout layout;
    const double width = size.width();
    layout.legend = QRectF(kPaddingX, kLegendPaddingY, std::max(0.0, width - 2 * kPaddingX), kLegendLineHeight);
    std::int64_t largest = 0;
    for (const auto& row : rows.rows) largest = std::max(largest, row.totalBytes);
    // At least 1, so that rows which are all empty do not divide by zero.
    const double divisor = static_cast<double>(std::max<std::int64_t>(largest, 1));
    const double area = barArea(width);
    double y = kLegendLineHeight + 2 * kLegendPaddingY;
    for (const TypeBarRows::Row& source : rows.rows) {
        Row row;
        row.rect = QRectF(kPaddingX, y, std::max(0.0, width - 2 * kPaddingX), kRowHeight);
        row.name = QRectF(kPaddingX, y, kNameWidth, kRowHeight);
        // The largest row fills the whole area and the others scale to it: with an area of 300 and
        // a largest total of 200, a row of 50 bytes is 75 wide.
        const double barWidth = std::max(0.0, area * static_cast<double>(source.totalBytes) / divisor);
        row.bar = QRectF(row.name.right() + kItemSpacing, y + (kRowHeight - kBarHeight) / 2, barWidth, kBarHeight);
        row.bytes = QRectF(row.bar.right() + kItemSpacing, y, kBytesWidth, kRowHeight);
        const double total = static_cast<double>(std::max<std::int64_t>(source.totalBytes, 1));
        double x = row.bar.left();
        for (const TypeBarRows::Segment& segment : source.segments) {
            // Every segment is at least one unit wide, so tiny ones stay visible but the sum can
            // exceed the bar. In a bar 10 wide, segments of 999 and 1 bytes get 9.99 and 1, ending
            // at 10.99; the copy clipped to the bar keeps only 0.01 of the second.
            const double w = std::max(1.0, barWidth * static_cast<double>(segment.bytes) / total);
            const QRectF rect(x, row.bar.top(), w, kBarHeight);
            row.segments.push_back(
                {segment.category, segment.bytes, rect, rect.intersected(row.bar), segment.unlisted});
            x += w;
        }
        layout.rows.push_back(std::move(row));
        y += kRowHeight + kRowSpacing;
    }
    return layout;
}

std::optional<std::size_t> TypeBarsLayout::rowAt(QPointF point) const noexcept {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (AnalyticViews::containsHalfOpen(rows[i].rect, point)) return i;
    }
    return std::nullopt;
}

// Tests the clipped rectangles, so a point beyond the bar's end hits nothing even where a widened
// segment reaches. A point on the row's name or byte count also gives none.
std::optional<std::pair<std::size_t, std::size_t>> TypeBarsLayout::segmentAt(QPointF point) const noexcept {
    const auto row = rowAt(point);
    if (!row) return std::nullopt;
    const auto& segments = rows[*row].segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (AnalyticViews::containsHalfOpen(segments[i].hitRect, point)) return std::pair{*row, i};
    }
    return std::nullopt;
}

} // namespace quorvane::app
