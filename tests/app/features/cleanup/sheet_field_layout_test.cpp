#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/cleanup/sheet_field_layout.h"

using namespace quorvane::app;

namespace {

// The parts lie side by side inside the frame, in order, each the field's full height.
TEST(SheetFieldLayout, PartsLieInOrderInsideTheField) {
    struct Row {
        std::string name;
        QRectF field;
        SheetFieldMetrics metrics;
        QRectF symbol, text, chevron;
    };
    const std::vector<Row> rows = {
        {"quick row field", QRectF(100, 40, 200, 38), kQuickRowFieldMetrics, QRectF(109, 40, 14, 38),
         QRectF(129, 40, 146, 38), QRectF(281, 40, 10, 38)},
        {"batch card picker", QRectF(10, 5, 300, 24), kBatchCardFieldMetrics, QRectF(), QRectF(19, 5, 265, 24),
         QRectF(288, 5, 18, 24)},
        {"fractional origin", QRectF(0.5, 0.25, 100, 20), kQuickRowFieldMetrics, QRectF(9.5, 0.25, 14, 20),
         QRectF(29.5, 0.25, 46, 20), QRectF(81.5, 0.25, 10, 20)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SheetFieldLayout layout = sheetFieldLayout(row.field, row.metrics);
        EXPECT_EQ(layout.symbol, row.symbol);
        EXPECT_EQ(layout.text, row.text);
        EXPECT_EQ(layout.chevron, row.chevron);
        EXPECT_LE(layout.text.right(), layout.chevron.left());
        EXPECT_GE(layout.text.left(), row.field.left());
        EXPECT_LE(layout.chevron.right(), row.field.right());
    }
}

// A field narrower than its fixed parts measures an empty text, never a negative one: the measured
// height of a wrapped path would otherwise come from a nonsense box.
TEST(SheetFieldLayout, TooNarrowAFieldLeavesAnEmptyText) {
    for (const double width : {0.0, 20.0, 54.0}) {
        SCOPED_TRACE(width);
        const SheetFieldLayout layout = sheetFieldLayout(QRectF(0, 0, width, 30), kQuickRowFieldMetrics);
        EXPECT_EQ(layout.text.width(), 0);
        EXPECT_EQ(layout.text.height(), 30);
    }
    EXPECT_EQ(sheetFieldLayout(QRectF(0, 0, 55, 30), kQuickRowFieldMetrics).text.width(), 1);
}

} // namespace
