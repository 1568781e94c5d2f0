#pragma once

#include <optional>

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The treemap panel: a 52-high header over the visualisation area. The header row holds the title
// column at the left and, right-aligned, the reset button and the related counter.
struct TreemapPanelLayout {
    static constexpr double kCornerRadius = 16;
    static constexpr double kHeaderHeight = 52;
    static constexpr double kSidePadding = 14;
    static constexpr double kSpacing = 8;
    static constexpr double kTitleSpacing = 2;

    struct Measures {
        double titleLineHeight = 0;
        double subtitleHeight = 0;
        // Absent: not shown.
        std::optional<QSizeF> reset;
        std::optional<QSizeF> counter;
    };

    QRectF header;
    QRectF area;
    QRectF titleLine;
    QRectF subtitle;
    std::optional<QRectF> reset;
    std::optional<QRectF> counter;

    static TreemapPanelLayout make(const QSizeF& size, const Measures& measures);
};

} // namespace quorvane::app
