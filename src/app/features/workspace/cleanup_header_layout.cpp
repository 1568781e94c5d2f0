/*
 * Places the cleanup card's header controls by spending the width from the right edge leftwards,
 * leaving the title whatever remains. make tries up to three foldings, each computed afresh, and
 * returns the first whose title reaches the minimum width, or the tightest one when none does.
 */
#include "app/features/workspace/cleanup_header_layout.h"

#include <algorithm>

namespace quorvane::app {

namespace {

CleanupHeaderLayout layoutFolded(const CleanupHeaderLayout::Input& input, bool summaryUnderTitle,
                                 bool duplicatesSymbolOnly) {
    using L = CleanupHeaderLayout;
    L layout;
    layout.summaryUnderTitle = summaryUnderTitle;
    layout.duplicatesSymbolOnly = duplicatesSymbolOnly;
    double right = input.width - L::kPadding;
    // Hands out the next box to the left, centred vertically, and moves the edge past it and its
    // gap, so the order of the calls below is the order on screen from right to left.
    const auto place = [&](const QSizeF& size, double spacingAfter) {
        right -= size.width();
        const QRectF rect(right, (input.height - size.height()) / 2, size.width(), size.height());
        right -= spacingAfter;
        return rect;
    };
    if (input.selectable) {
        layout.plan = place(input.plan, L::kGroupSpacing);
        if (!summaryUnderTitle) {
            right -= L::kSummaryReserve;
            layout.summary = QRectF(right, 0, L::kSummaryReserve, input.height);
            right -= L::kGroupSpacing;
        }
    }
    if (input.showsDuplicates) {
        layout.duplicates =
            place(duplicatesSymbolOnly ? input.duplicatesSymbolOnly : input.duplicates, L::kGroupSpacing);
    }
    if (input.selectable) {
        layout.none = place(input.none, L::kPairSpacing);
        layout.all = place(input.all, L::kGroupSpacing);
    }
    // Clamped at 0, since the controls can use up more than the card's width.
    layout.title = QRectF(L::kPadding, 0, std::max(0.0, right - L::kPadding), input.height);
    if (input.selectable && summaryUnderTitle) layout.summary = layout.title;
    return layout;
}

} // namespace

CleanupHeaderLayout CleanupHeaderLayout::make(const Input& input) {
    CleanupHeaderLayout layout = layoutFolded(input, false, false);
    if (layout.title.width() >= kTitleMinimumWidth || !input.selectable) {
        if (layout.title.width() >= kTitleMinimumWidth || !input.showsDuplicates) return layout;
        return layoutFolded(input, false, true);
    }
    // At width 800 with buttons of 100, 150, 50 and 40, the title gets 96 at first and 404 here,
    // once the summary's 300 and its gap of 8 are freed.
    layout = layoutFolded(input, true, false);
    if (layout.title.width() >= kTitleMinimumWidth || !input.showsDuplicates) return layout;
    return layoutFolded(input, true, true);
}

} // namespace quorvane::app
