#pragma once

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The empty state's placeholder: symbol, title, description and button in one column, centred in
// the area it is given.
struct EmptyStateLayout {
    static constexpr double kSymbolSize = 44;
    static constexpr double kSymbolGap = 10;
    static constexpr double kTitleGap = 6;
    static constexpr double kButtonGap = 16;
    static constexpr double kMaximumTextWidth = 380;
    static constexpr double kSideMargin = 20;

    struct Measures {
        double titleHeight = 0;
        double descriptionHeight = 0;
        QSizeF button;
    };

    QRectF symbol;
    QRectF title;
    QRectF description;
    QRectF button;

    // The width the description wraps at in an area this wide.
    static double textWidth(double areaWidth);
    static EmptyStateLayout make(const QRectF& area, const Measures& measures);
};

} // namespace quorvane::app
