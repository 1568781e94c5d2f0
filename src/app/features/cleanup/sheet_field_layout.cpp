/*
 * Splits a picker field's rectangle by working inward from its left and right edges, leaving
 * whatever remains between them to the text.
 */
#include "app/features/cleanup/sheet_field_layout.h"

#include <algorithm>

namespace quorvane::app {

SheetFieldLayout sheetFieldLayout(const QRectF& field, const SheetFieldMetrics& m) {
    SheetFieldLayout out;
    const double symbolLeft = field.left() + m.leading;
    if (m.symbolWidth > 0) out.symbol = QRectF(symbolLeft, field.top(), m.symbolWidth, field.height());
    const double textLeft = symbolLeft + (m.symbolWidth > 0 ? m.symbolWidth + m.symbolGap : 0);
    out.chevron = QRectF(field.right() - m.trailing - m.chevronWidth, field.top(), m.chevronWidth, field.height());
    // In a field from x 0 to 200, kBatchCardFieldMetrics puts the chevron at 178 and the text from
    // 9 to 174, so 165 wide.
    out.text =
        QRectF(textLeft, field.top(), std::max(0.0, out.chevron.left() - m.chevronGap - textLeft), field.height());
    return out;
}

} // namespace quorvane::app
