/*
 * Computes the rectangles of a two-scope sheet from its size and the number of group rows. Header
 * and tiles are stacked from the top, the overlap card is anchored to the bottom edge, and the two
 * scope cards receive the height between them, so they absorb a change in the sheet's height. The
 * result is pure geometry with no state, to be made again whenever the size or row count changes.
 */
#include "app/features/comparison/comparison_sheet_layout.h"

#include <algorithm>

namespace quorvane::app {

ComparisonSheetLayout ComparisonSheetLayout::make(QSizeF size, std::size_t rows) {
    // groupRows holds five rectangles, so a larger count is cut before it sizes the card or
    // indexes the array.
    rows = std::min<std::size_t>(rows, 5);
    ComparisonSheetLayout layout;
    const double width = size.width();
    const double inner = std::max(0.0, width - 40);

    layout.header = QRectF(20, 20, inner, headerHeight);
    double y = layout.header.bottom() + 20;

    // Three gaps of 10 separate four tiles: a width of 1040 leaves 1000 inside and gives tiles of
    // 242.5.
    const double tileWidth = std::max(0.0, (inner - 3 * 10) / 4);
    for (std::size_t i = 0; i < layout.tiles.size(); ++i)
        layout.tiles[i] = QRectF(20 + double(i) * (tileWidth + 10), y, tileWidth, tileHeight);
    y += tileHeight + 14;

    // The overlap card, from the bottom up: 20 outside, 14 inside, heading, 8 between lines.
    const double body = rows == 0 ? lineHeight : double(rows) * groupRowHeight + double(rows - 1) * 8;
    // Five rows make a body of 5 * 18 + 4 * 8 = 122 and a card of 174, so on a height of 760 its
    // top lies at 566.
    const double cardHeight = 14 + headingHeight + 8 + body + 14;
    layout.groupsCard = QRectF(20, size.height() - 20 - cardHeight, inner, cardHeight);
    const double contentLeft = layout.groupsCard.left() + 14;
    const double contentWidth = std::max(0.0, layout.groupsCard.width() - 28);
    layout.groupsHeading = QRectF(contentLeft, layout.groupsCard.top() + 14, contentWidth, headingHeight);
    double rowY = layout.groupsHeading.bottom() + 8;
    if (rows == 0) {
        layout.noMatchLine = QRectF(contentLeft, rowY, contentWidth, lineHeight);
    }
    for (std::size_t i = 0; i < rows; ++i) {
        layout.groupRows[i] = QRectF(contentLeft, rowY, contentWidth, groupRowHeight);
        rowY += groupRowHeight + 8;
    }

    // The scope cards take what is left between the tiles and the overlap card's outer inset.
    const double mapsBottom = std::max(y, layout.groupsCard.top() - 20);
    // At 1040 by 760 with five rows, each card is 494 wide and runs from 152 to 546. On a low
    // sheet mapsBottom stops at y, which keeps the height from going negative.
    const double cardWidth = std::max(0.0, (inner - 12) / 2);
    layout.leftCard = QRectF(20, y, cardWidth, mapsBottom - y);
    layout.rightCard = QRectF(20 + cardWidth + 12, y, cardWidth, mapsBottom - y);
    const auto inside = [](const QRectF& card, QRectF& title, QRectF& map) {
        const QRectF content = card.adjusted(12, 12, -12, -12);
        title = QRectF(content.left(), content.top(), content.width(), scopeTitleHeight);
        const double mapTop = title.bottom() + 8;
        map = QRectF(content.left(), mapTop, content.width(), std::max(0.0, content.bottom() - mapTop));
    };
    inside(layout.leftCard, layout.leftTitle, layout.leftMap);
    inside(layout.rightCard, layout.rightTitle, layout.rightMap);
    return layout;
}

} // namespace quorvane::app
