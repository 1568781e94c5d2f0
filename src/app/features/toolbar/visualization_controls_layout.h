#pragma once

#include <vector>

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include "app/design/app_appearance.h"

namespace quorvane::app {

// The toolbar's colours by scheme.
struct ToolbarColors {
    // The hairline between the rows and the zoom buttons' outline.
    QColor separator;
    // Behind the zoom buttons, the display button and the neutral menu faces.
    QColor controlFill;
    // The outline of a neutral menu face.
    QColor faceOutline;
};
ToolbarColors toolbarColors(ColorScheme scheme);

// The toolbar card: the figures row (38), a hairline (1, inset 12) and the control row (46): the
// option strip takes what the trailing controls leave, then the divider (18 high, 2 each side),
// the two zoom buttons (30 × 30) and the display button (32 × 28), 8 apart, 12 from the right.
struct VisualizationControlsLayout {
    static constexpr double kCornerRadius = 11;
    static constexpr double kFiguresHeight = 38;
    static constexpr double kFigureSpacing = 21;
    static constexpr double kRowPadding = 12;
    static constexpr double kHairlineHeight = 1;
    static constexpr double kControlsHeight = 46;
    static constexpr double kControlSpacing = 8;
    static constexpr double kStripLeading = 12;
    static constexpr double kStripTrailing = 4;
    static constexpr double kDividerHeight = 18;
    static constexpr double kDividerPadding = 2;
    static constexpr double kZoomSize = 30;
    static constexpr QSizeF kDisplaySize{32, 28};
    static constexpr double kButtonRadius = 7;
    static constexpr double kHeight = kFiguresHeight + kHairlineHeight + kControlsHeight;

    QRectF card;
    // Each figure at its ideal width, never cut. Those that do not fit before the right padding
    // are left out from the last one back: `figures` holds only the shown ones, in order.
    std::vector<QRectF> figures;
    QRectF hairline;
    // The strip's visible part, and its content's size with the items placed in it. The content
    // never runs past the strip: when the items do not fit, the caption goes first, then the
    // menus from the last one back move into the "…" button after the last one shown.
    QRectF strip;
    QSizeF stripContent;
    // Every item's rectangle in the strip; empty for an item not shown.
    std::vector<QRectF> stripItems;
    std::vector<bool> stripItemShown;
    // The items (by index, in strip order) that the "…" button's menu holds.
    std::vector<std::size_t> foldedItems;
    // In the card's coordinates; empty while nothing is folded.
    QRectF overflowButton;
    // The 1-pt line of the divider.
    QRectF divider;
    QRectF zoomIn;
    QRectF zoomOut;
    QRectF display;

    // figureWidths: each figure's ideal width; stripItemSizes: the caption, the seven menus and the
    // type filter at their natural sizes.
    static VisualizationControlsLayout make(double width, const std::vector<double>& figureWidths,
                                            const std::vector<QSizeF>& stripItemSizes);
};

// One storage figure: [symbol] [caption] value [caption], 5 apart, centred in the row's height.
struct StorageStatLayout {
    static constexpr double kSpacing = 5;
    static constexpr double kSymbolWidth = 12;

    QRectF symbol; // empty without a symbol
    QRectF leadingCaption;
    QRectF value;
    QRectF trailingCaption;
    double width = 0;

    static StorageStatLayout make(bool hasSymbol, bool labelFirst, double captionWidth, double valueWidth,
                                  double height);
};

// An option menu's closed face, 22 high: the symbol, 4 apart from the pop-up button, which holds
// the current title and the up-down chevron.
struct OptionMenuFaceLayout {
    static constexpr double kHeight = 22;
    static constexpr double kIconWidth = 13;
    static constexpr double kSpacing = 4;
    static constexpr double kButtonLeading = 8;
    static constexpr double kButtonTrailing = 6;
    static constexpr double kChevronWidth = 9;
    static constexpr double kButtonRadius = 6;

    QRectF icon;
    QRectF button;
    QRectF title;
    QRectF chevron;
    QSizeF size;

    static OptionMenuFaceLayout make(double titleWidth);
};

// The type filter's face, 22 high: symbol, label and chevron 5 apart, padded by 9.
struct TypeFilterFaceLayout {
    static constexpr double kHeight = 22;
    static constexpr double kPadding = 9;
    static constexpr double kSpacing = 5;
    static constexpr double kSymbolWidth = 12;
    static constexpr double kChevronWidth = 9;
    static constexpr double kRadius = 6;

    QRectF symbol;
    QRectF label;
    QRectF chevron;
    QSizeF size;

    static TypeFilterFaceLayout make(double labelWidth);
};

// The static look-alike of an option menu: exactly width × 32. Symbol (14 wide), text, a spacer
// of at least 6 and the 17 × 17 badge, 8 apart, padded 12 / 8. A text too wide shrinks down to
// 0.78 of its size, then is elided at that size.
struct VisualOptionLabelLayout {
    static constexpr double kHeight = 32;
    static constexpr double kLeading = 12;
    static constexpr double kTrailing = 8;
    static constexpr double kSpacing = 8;
    static constexpr double kIconWidth = 14;
    static constexpr double kMinimumSpacer = 6;
    static constexpr double kBadgeSize = 17;
    static constexpr double kBadgeRadius = 5;
    static constexpr double kMinimumScale = 0.78;

    QRectF icon;
    QRectF text;
    QRectF badge;
    double textScale = 1;
    // The text still does not fit at the smallest scale: elide it to text.width().
    bool elided = false;

    static VisualOptionLabelLayout make(double width, double textWidth);
};

} // namespace quorvane::app
