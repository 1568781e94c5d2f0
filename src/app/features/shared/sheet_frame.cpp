/*
 * Computes a sheet's width and height independently, applying the window's bound, then the outline
 * rule, then the screen's limit.
 */
#include "app/features/shared/sheet_frame.h"

#include <algorithm>

namespace quorvane::app {

namespace {

int frameLength(int designed, int minimum, int window, int screen) {
    int length = designed;
    if (window > 0 && window - 2 * kSheetWindowMargin < length)
        length = std::max(window - 2 * kSheetWindowMargin, std::min(minimum, designed));
    if (window > 0) {
        // Designed 600 in a window of 640 leaves 20 per side, between 18 and 24, so the length
        // becomes 616.
        const int side = (window - length) / 2;
        if (side > kSheetWindowCardInset && side < kSheetWindowCardInset + kSheetOutlineClearance)
            length = window - 2 * kSheetWindowMargin;
    }
    // Coming last, the screen's limit overrides even the minimum.
    if (screen > 0) length = std::min(length, screen);
    return std::max(length, 0);
}

} // namespace

QSize sheetFrameSize(QSize designed, QSize minimum, QSize window, QSize screen) {
    return {frameLength(designed.width(), minimum.width(), window.width(), screen.width()),
            frameLength(designed.height(), minimum.height(), window.height(), screen.height())};
}

} // namespace quorvane::app
