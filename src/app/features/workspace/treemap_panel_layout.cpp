/*
 * Splits the panel into header and area by plain arithmetic, then fills the header row from the
 * right, so the title column gets the width left over. Extents that would fall below zero become
 * zero.
 */
#include "app/features/workspace/treemap_panel_layout.h"

#include <algorithm>

namespace quorvane::app {

TreemapPanelLayout TreemapPanelLayout::make(const QSizeF& size, const Measures& measures) {
    TreemapPanelLayout layout;
    const double width = std::max(0.0, size.width());
    const double headerHeight = std::min(kHeaderHeight, std::max(0.0, size.height()));
    layout.header = QRectF(0, 0, width, headerHeight);
    layout.area = QRectF(0, headerHeight, width, std::max(0.0, size.height() - headerHeight));

    // Centred on the full header height, even where a low panel cuts the header rectangle short.
    const double middle = kHeaderHeight / 2;
    double trailing = width - kSidePadding;
    const auto place = [&](const QSizeF& item) {
        const QRectF rect(trailing - item.width(), middle - item.height() / 2, item.width(), item.height());
        trailing = rect.left() - kSpacing;
        return rect;
    };
    // From the trailing edge inwards: the counter is the last item of the row.
    if (measures.counter) layout.counter = place(*measures.counter);
    // With width 400 and a 60-wide counter, the counter spans 326 to 386 and the reset button ends
    // at 318; without a counter it ends at 386.
    if (measures.reset) layout.reset = place(*measures.reset);

    const double columnWidth = std::max(0.0, trailing - kSidePadding);
    const double columnHeight = measures.titleLineHeight + kTitleSpacing + measures.subtitleHeight;
    const double top = middle - columnHeight / 2;
    layout.titleLine = QRectF(kSidePadding, top, columnWidth, measures.titleLineHeight);
    layout.subtitle =
        QRectF(kSidePadding, top + measures.titleLineHeight + kTitleSpacing, columnWidth, measures.subtitleHeight);
    return layout;
}

} // namespace quorvane::app
