/*
 * Turns measured text and item widths into rectangles for the toolbar card and the faces of its
 * menus, without touching any widget. The functions keep no state between calls, so equal input
 * gives equal output. The card is worked out from both ends: figures run from the left until one
 * no longer fits, the trailing controls are placed from the right edge inwards, and the option
 * strip gets the width left over. Only then is it decided which strip items stay visible.
 */
#include "app/features/toolbar/visualization_controls_layout.h"

#include <algorithm>

namespace quorvane::app {

namespace {

double centredTop(double top, double height, double itemHeight) { return top + (height - itemHeight) / 2; }

} // namespace

ToolbarColors toolbarColors(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        // The values follow the field order of ToolbarColors. The fill is opaque, while the
        // separator and the face outline blend with what lies beneath.
        return {QColor::fromRgbF(1, 1, 1, 0.08f), QColor::fromRgbF(0.125f, 0.125f, 0.125f),
                QColor::fromRgbF(1, 1, 1, 0.16f)};
    }
    return {QColor::fromRgbF(0, 0, 0, 0.075f), QColor::fromRgbF(0.978f, 0.984f, 0.992f),
            QColor::fromRgbF(0, 0, 0, 0.14f)};
}

VisualizationControlsLayout VisualizationControlsLayout::make(double width, const std::vector<double>& figureWidths,
                                                              const std::vector<QSizeF>& stripItemSizes) {
    VisualizationControlsLayout layout;
    layout.card = QRectF(0, 0, width, kHeight);

    double x = kRowPadding;
    for (const double figureWidth : figureWidths) {
        // Stopping here, rather than skipping one figure, keeps the shown ones a prefix of the
        // input, so indexes still match. At width 300 with three figures of 100, they start at 12
        // and 133; the third would end at 354, past 288, and is left out.
        if (x + figureWidth > width - kRowPadding) break;
        layout.figures.emplace_back(x, 0, figureWidth, kFiguresHeight);
        x += figureWidth + kFigureSpacing;
    }
    layout.hairline = QRectF(kRowPadding, kFiguresHeight, std::max(0.0, width - 2 * kRowPadding), kHairlineHeight);

    const double rowTop = kFiguresHeight + kHairlineHeight;
    // `right` is the edge at which the next control to the left must end. At width 600 the display
    // button starts at 556, zoom out at 518, zoom in at 480 and the divider at 469, which leaves
    // the strip 459.
    double right = width - kRowPadding;
    layout.display = QRectF(right - kDisplaySize.width(), centredTop(rowTop, kControlsHeight, kDisplaySize.height()),
                            kDisplaySize.width(), kDisplaySize.height());
    right = layout.display.left() - kControlSpacing;
    layout.zoomOut = QRectF(right - kZoomSize, centredTop(rowTop, kControlsHeight, kZoomSize), kZoomSize, kZoomSize);
    right = layout.zoomOut.left() - kControlSpacing;
    layout.zoomIn = QRectF(right - kZoomSize, layout.zoomOut.top(), kZoomSize, kZoomSize);
    right = layout.zoomIn.left() - kControlSpacing - kDividerPadding;
    layout.divider = QRectF(right - 1, centredTop(rowTop, kControlsHeight, kDividerHeight), 1, kDividerHeight);
    right = layout.divider.left() - kDividerPadding - kControlSpacing;
    layout.strip = QRectF(0, rowTop, std::max(0.0, right), kControlsHeight);

    // Shows the items flagged in `shown`, one after another; returns the right end of the last.
    std::vector<bool> shown(stripItemSizes.size(), true);
    // Rebuilds all rectangles from the current flags, so it can run again after each item is
    // hidden.
    const auto place = [&] {
        layout.stripItems.clear();
        double itemX = kStripLeading;
        bool first = true;
        for (std::size_t i = 0; i < stripItemSizes.size(); ++i) {
            if (!shown[i]) {
                // The empty rectangle keeps stripItems index for index with stripItemSizes.
                layout.stripItems.emplace_back();
                continue;
            }
            const QSizeF size = stripItemSizes[i];
            if (!first) itemX += kControlSpacing;
            first = false;
            layout.stripItems.emplace_back(itemX, centredTop(0, kControlsHeight, size.height()), size.width(),
                                           size.height());
            itemX += size.width();
        }
        return itemX;
    };
    const double room = layout.strip.width();
    double end = place();
    if (end + kStripTrailing > room && !shown.empty()) {
        // The caption only names the strip; it goes before any control does.
        shown[0] = false;
        end = place();
    }
    const double overflowRoom = kControlSpacing + kZoomSize;
    // The first menu (the view) always stays; the ones after it fold from the last one back.
    if (end + kStripTrailing > room) {
        // Items 0 and 1 are out of reach of this loop. The room for the overflow button counts
        // from the first pass, since folding anything brings the button in: with 459 of room,
        // folding goes on until the items end at 417 or less.
        for (std::size_t i = shown.size(); i > 2 && end + overflowRoom + kStripTrailing > room; --i) {
            shown[i - 1] = false;
            layout.foldedItems.push_back(i - 1);
            end = place();
        }
        // Folding collected the indexes from last to first; the menu needs strip order.
        std::reverse(layout.foldedItems.begin(), layout.foldedItems.end());
    }
    if (!layout.foldedItems.empty()) {
        layout.overflowButton = QRectF(layout.strip.left() + end + kControlSpacing,
                                       centredTop(rowTop, kControlsHeight, kZoomSize), kZoomSize, kZoomSize);
        // The content now has to reach past the button, measured from the strip's left edge.
        end = layout.overflowButton.right() - layout.strip.left();
    }
    layout.stripItemShown = shown;
    // The cap holds even when the first menu alone is wider than the strip.
    layout.stripContent = QSizeF(std::min(end + kStripTrailing, std::max(room, 0.0)), kControlsHeight);
    return layout;
}

StorageStatLayout StorageStatLayout::make(bool hasSymbol, bool labelFirst, double captionWidth, double valueWidth,
                                          double height) {
    StorageStatLayout layout;
    double x = 0;
    auto place = [&](double itemWidth) {
        // Spacing goes in front of an item only once something has taken up width. With a symbol,
        // a leading caption of 40 and a value of 30, the items start at 0, 17 and 62 and the width
        // is 92.
        if (x > 0) x += kSpacing;
        const QRectF rect(x, 0, itemWidth, height);
        x += itemWidth;
        return rect;
    };
    if (hasSymbol) layout.symbol = place(kSymbolWidth);
    if (labelFirst) layout.leadingCaption = place(captionWidth);
    layout.value = place(valueWidth);
    if (!labelFirst) layout.trailingCaption = place(captionWidth);
    layout.width = x;
    return layout;
}

OptionMenuFaceLayout OptionMenuFaceLayout::make(double titleWidth) {
    OptionMenuFaceLayout layout;
    layout.icon = QRectF(0, 0, kIconWidth, kHeight);
    // A title of 50 gives a button of 77 from 17 to 94, with the title at 25 and the chevron at
    // 79.
    const double buttonWidth = kButtonLeading + titleWidth + kSpacing + kChevronWidth + kButtonTrailing;
    layout.button = QRectF(kIconWidth + kSpacing, 0, buttonWidth, kHeight);
    layout.title = QRectF(layout.button.left() + kButtonLeading, 0, titleWidth, kHeight);
    layout.chevron = QRectF(layout.title.right() + kSpacing, 0, kChevronWidth, kHeight);
    layout.size = QSizeF(layout.button.right(), kHeight);
    return layout;
}

TypeFilterFaceLayout TypeFilterFaceLayout::make(double labelWidth) {
    TypeFilterFaceLayout layout;
    layout.symbol = QRectF(kPadding, 0, kSymbolWidth, kHeight);
    layout.label = QRectF(layout.symbol.right() + kSpacing, 0, labelWidth, kHeight);
    layout.chevron = QRectF(layout.label.right() + kSpacing, 0, kChevronWidth, kHeight);
    layout.size = QSizeF(layout.chevron.right() + kPadding, kHeight);
    return layout;
}

VisualOptionLabelLayout VisualOptionLabelLayout::make(double width, double textWidth) {
    VisualOptionLabelLayout layout;
    layout.icon = QRectF(kLeading, 0, kIconWidth, kHeight);
    layout.badge = QRectF(width - kTrailing - kBadgeSize, (kHeight - kBadgeSize) / 2, kBadgeSize, kBadgeSize);
    const double textLeft = layout.icon.right() + kSpacing;
    // At width 200 the badge starts at 175 and the text at 34, which leaves 119 for the text.
    const double available = std::max(0.0, layout.badge.left() - kSpacing - kMinimumSpacer - kSpacing - textLeft);
    double shown = textWidth;
    if (textWidth > available && textWidth > 0) {
        // With 119 available, a text of 140 is scaled to 0.85 and fits. One of 170 would need 0.7,
        // stops at 0.78 and is still 132.6 wide, so it is elided to 119.
        layout.textScale = std::max(kMinimumScale, available / textWidth);
        shown = textWidth * layout.textScale;
        // The tolerance keeps a rounding error in the product from marking a text that fits
        // exactly as elided.
        if (shown > available + 1e-9) {
            layout.elided = true;
            shown = available;
        }
    }
    layout.text = QRectF(textLeft, 0, shown, kHeight);
    return layout;
}

} // namespace quorvane::app
