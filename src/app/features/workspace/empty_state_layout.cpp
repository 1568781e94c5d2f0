/*
 * Computes the boxes of the empty state's column from the area and the measured text heights,
 * centring it both ways. The caller measures the description at textWidth for the same area width,
 * since make uses that width for its boxes.
 */
#include "app/features/workspace/empty_state_layout.h"

#include <algorithm>

namespace quorvane::app {

double EmptyStateLayout::textWidth(double areaWidth) {
    // An area 300 wide gives 260, one 500 wide stops at 380, and one of 40 or less gives 0.
    return std::clamp(areaWidth - 2 * kSideMargin, 0.0, kMaximumTextWidth);
}

EmptyStateLayout EmptyStateLayout::make(const QRectF& area, const Measures& measures) {
    const double width = textWidth(area.width());
    // This sum must name the same sizes and gaps as the steps of y below, or the column sits off
    // centre.
    const double height = kSymbolSize + kSymbolGap + measures.titleHeight + kTitleGap + measures.descriptionHeight +
                          kButtonGap + measures.button.height();
    const double centerX = area.center().x();
    // A column taller than the area starts at its top rather than above it.
    double y = std::max(area.top(), area.center().y() - height / 2);
    EmptyStateLayout layout;
    layout.symbol = QRectF(centerX - kSymbolSize / 2, y, kSymbolSize, kSymbolSize);
    y += kSymbolSize + kSymbolGap;
    layout.title = QRectF(centerX - width / 2, y, width, measures.titleHeight);
    y += measures.titleHeight + kTitleGap;
    layout.description = QRectF(centerX - width / 2, y, width, measures.descriptionHeight);
    y += measures.descriptionHeight + kButtonGap;
    layout.button = QRectF(centerX - measures.button.width() / 2, y, measures.button.width(), measures.button.height());
    return layout;
}

} // namespace quorvane::app
