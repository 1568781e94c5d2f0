#pragma once

#include <QRectF>

namespace quorvane::app {

// The gaps of a picker field that the cleanup sheets draw themselves: an optional symbol at the
// left, the text, and the chevron at the right.
struct SheetFieldMetrics {
    double leading = 0;      // the frame to the symbol (or the text when there is none)
    double symbolWidth = 0;  // none when zero
    double symbolGap = 0;    // the symbol to the text
    double chevronGap = 0;   // the text to the chevron
    double chevronWidth = 0; // the chevron's box
    double trailing = 0;     // the chevron to the frame
};

// A quick cleanup row's keeper and method fields: symbol, text, a down chevron.
inline constexpr SheetFieldMetrics kQuickRowFieldMetrics{9, 14, 6, 6, 10, 9};
// A batch plan card's pickers: text and an up-down chevron.
inline constexpr SheetFieldMetrics kBatchCardFieldMetrics{9, 0, 0, 4, 18, 4};

// Where a field's parts lie; every part takes the field's full height. The text's width is never
// negative, so a field too narrow for its parts measures an empty text.
struct SheetFieldLayout {
    QRectF symbol; // empty when the metrics have no symbol
    QRectF text;
    QRectF chevron;
};

SheetFieldLayout sheetFieldLayout(const QRectF& field, const SheetFieldMetrics& metrics);

} // namespace quorvane::app
