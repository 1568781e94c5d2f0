#pragma once

#include <array>
#include <cstddef>

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// Where the blocks of the two-scope comparison sheet lie, top to bottom: the header, the four
// tiles, the two scope cards (which take the height the others leave) and the overlap card.
struct ComparisonSheetLayout {
    QRectF header;               // inside the header's 20-point inset
    std::array<QRectF, 4> tiles; // equal shares, 10 apart
    QRectF leftCard;             // a scope card's rounded surface
    QRectF rightCard;
    QRectF leftTitle; // the title and subtitle lines inside a card
    QRectF rightTitle;
    QRectF leftMap; // the map inside a card, under its titles
    QRectF rightMap;
    QRectF groupsCard; // the overlap card's rounded surface
    QRectF groupsHeading;
    std::array<QRectF, 5> groupRows; // only the first `rows` are used
    QRectF noMatchLine;              // only without groups

    // `rows`: group rows shown (0 shows the no-match line instead).
    static ComparisonSheetLayout make(QSizeF size, std::size_t rows);

    static constexpr double headerHeight = 44;     // title 22 + 4 + subtitle 14 + slack
    static constexpr double tileHeight = 54;       // 10 + caption 12 + 3 + figure 19 + 10
    static constexpr double scopeTitleHeight = 31; // title 16 + 2 + subtitle 13
    static constexpr double groupRowHeight = 18;
    static constexpr double headingHeight = 16;
    static constexpr double lineHeight = 14;
};

} // namespace quorvane::app
