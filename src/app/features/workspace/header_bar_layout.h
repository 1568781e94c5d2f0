#pragma once

#include <vector>

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The sizes of the header bar's parts whose extent depends on text, measured by the widget.
struct HeaderBarMeasures {
    // The scope button's preferred size (see ScopeButtonLayout::preferredSize).
    QSizeF scope;
    // The "Ordner wählen" button's width: its label plus 11 on either side.
    double chooseWidth = 0;
    // The width of the Tools title.
    double toolsTitleWidth = 0;
    // The scan status capsule's height: its row plus 8 above and below.
    double capsuleHeight = 0;
};

// The controls a narrow bar moves into its "…" menu, in the order they give way.
enum class HeaderOverflowItem { choose, compare, diff, appearance };

// How far a narrow bar has folded, each step including the ones before: the Tools title goes
// first, then "Ordner wählen" (the scope button does the same), then the Tools group, then the
// appearance menu. The scope button, the status capsule, AI and KPI always stay in the bar.
enum class HeaderFold { none, toolsTitle, choose, tools, appearance };

// Every rectangle of the header bar in its own coordinates: one row, children centred vertically,
// 16 apart, 20 in from either end, with a flexible spacer of at least 20 after the scope button
// that pushes everything else to the trailing end. When the bar is too narrow for the scope button
// to keep kScopeMinimumWidth (or its own width, when smaller), the bar folds step by step (see
// HeaderFold) and the folded controls go into the "…" button before the capsule; only when the
// bar is narrower still does the scope button give way. The controls shown keep their sizes.
struct HeaderBarLayout {
    static constexpr double kScopeMinimumWidth = 300;
    static constexpr double kHeight = 72;
    static constexpr double kSidePadding = 20;
    static constexpr double kSpacing = 16;
    static constexpr double kMinimumSpacer = 20;
    static constexpr double kToolsSpacing = 6;
    static constexpr QSizeF kSmallButton{32, 30};
    static constexpr double kChooseHeight = 30;
    static constexpr QSizeF kDivider{1, 24};
    static constexpr double kCapsuleContentWidth = 250;
    static constexpr double kCapsulePadding = 11;
    static constexpr double kCapsuleWidth = kCapsuleContentWidth + 2 * kCapsulePadding;

    QRectF scope;
    QRectF choose;
    QRectF toolsDivider;
    QRectF toolsTitle;
    QRectF compare;
    QRectF diff;
    QRectF capsule;
    QRectF ai;
    QRectF appearance;
    QRectF kpi;
    // A folded control's rectangle is empty; the folded ones are listed in `overflow`, in bar order.
    HeaderFold fold = HeaderFold::none;
    std::vector<HeaderOverflowItem> overflow;
    // The "…" button, a small button; empty while nothing is folded into it.
    QRectF overflowButton;

    bool shows(HeaderOverflowItem item) const;

    static HeaderBarLayout make(double width, const HeaderBarMeasures& measures);
};

// The inside of the status capsule: dot, text and scan button in a row 7 apart, 250 wide and
// 11 in from either end.
struct HeaderCapsuleLayout {
    static constexpr double kDotSize = 7;
    static constexpr double kSpacing = 7;
    static constexpr double kVerticalPadding = 8;

    QRectF dot;
    QRectF text;
    QRectF scanButton;

    static HeaderCapsuleLayout make(const QSizeF& capsule, const QSizeF& scanButton);
};

// The progress bar along the bottom of a capsule of the given size: max(f × W, 6) long, 2 high,
// its top H − 3 below the capsule's top. The fraction is clamped to 0…1.
QRectF headerProgressBar(const QSizeF& capsule, double fraction);

// The inside of the scope button: a 38 × 38 icon tile, 16 apart from a column of two lines 4 apart,
// padded by 8 horizontally and 7 vertically.
struct ScopeButtonLayout {
    static constexpr double kHorizontalPadding = 8;
    static constexpr double kVerticalPadding = 7;
    static constexpr double kTileSize = 38;
    static constexpr double kSpacing = 16;
    static constexpr double kLineSpacing = 4;

    QRectF tile;
    QRectF firstLine;
    QRectF secondLine;

    static QSizeF preferredSize(double firstLineWidth, double firstLineHeight, double secondLineWidth,
                                double secondLineHeight);
    static ScopeButtonLayout make(const QSizeF& button, double firstLineHeight, double secondLineHeight);
};

// The scope button's first line: the volume name, a 9 wide chevron, the scope name and an 8 wide
// chevron, 6 apart, in one row. Measuring and painting both lay it out here: measuring with the
// names' whole widths in a line without end, painting in the button's line with the widths the
// elided names take.
struct ScopeFirstLine {
    static constexpr double kGap = 6;
    static constexpr double kPathChevronWidth = 9;
    static constexpr double kScopeChevronWidth = 8;

    // The widths the names may take in a line: the scope name gives way first, then the volume name.
    struct Room {
        double volume = 0;
        double root = 0;
    };
    static Room room(double lineWidth, double volumeWidth, double rootWidth);

    QRectF volume;
    QRectF pathChevron;
    QRectF root;
    QRectF scopeChevron;
    // From the line's left edge to the end of the last chevron.
    double width = 0;

    // `volumeWidth` and `rootWidth` are the widths the names are shown at; the text rectangles are
    // one wider, so a name that just fits is not cut by its own rectangle. Without a scope name (0
    // wide) there is no path chevron either: the volume name says it all.
    static ScopeFirstLine make(const QRectF& line, double volumeWidth, double rootWidth);
};

// The scope button's second line: either one text filling the line, or the figures, each a 13 wide
// symbol, 4 apart from its text, 12 between figures.
struct ScopeSecondLine {
    static constexpr double kSymbolWidth = 13;
    static constexpr double kSymbolGap = 4;
    static constexpr double kSpacing = 12;

    struct Figure {
        QRectF symbol;
        QRectF text;
        // Which of the figure's texts is shown: 0 the full one, then its shorter ones.
        std::size_t form = 0;
    };
    // The figures shown, from the first: those that found no room are left off at the end.
    std::vector<Figure> figures;
    double width = 0;

    static ScopeSecondLine make(const QRectF& line, const std::vector<double>& textWidths);
    // The figures within the line's width, never cut: `formWidths` holds each figure's text widths,
    // the full text first, then shorter ones. Where the whole figures do not fit, the last one that
    // has a shorter text takes it; where even the shortest do not, figures are left off from the
    // end (the first always stays).
    static ScopeSecondLine fit(const QRectF& line, const std::vector<std::vector<double>>& formWidths);
};

} // namespace quorvane::app
