/*
 * Turns measured heights and the rail's progress into rectangles for the whole window in one pass
 * from top to bottom. Full-width strips come first, then the stacked children of the work area,
 * then the actions panel from the bottom, and the row of panel and rail gets the remainder. Sizes
 * are clamped at zero, so a window that is too small gives empty rectangles and not negative ones.
 * The two spring functions supply the progress and duration for the rail's slide.
 */
#include "app/features/workspace/workspace_frame_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/features/shared/sheet_frame.h"

namespace quorvane::app {

// The sheets size themselves to reach over the cards' outlines (sheetFrameSize).
static_assert(WorkspaceFrameLayout::kInset == kSheetWindowCardInset);

double WorkspaceFrameLayout::workAreaWidth(double contentWidth) { return std::max(0.0, contentWidth - 2 * kInset); }

WorkspaceFrameLayout WorkspaceFrameLayout::make(const Input& input) {
    WorkspaceFrameLayout frame;
    const double width = std::max(0.0, input.contentSize.width());
    const double height = std::max(0.0, input.contentSize.height());

    double y = 0;
    // Places a strip at y and moves y past it. A height of zero or less gives an empty strip and
    // leaves the next one where it was.
    const auto take = [&](double h) {
        const QRectF rect(0, y, width, std::max(0.0, h));
        y += rect.height();
        return rect;
    };
    frame.updateBanner = take(input.updateBannerHeight);
    frame.memoryBanner = take(input.memoryBannerHeight);
    frame.header = take(input.headerHeight);
    frame.rule = take(kRuleHeight);

    const double left = kInset;
    const double innerWidth = workAreaWidth(width);
    const double top = y + kInset;
    const double bottom = std::max(top, height - kInset);
    frame.workArea = QRectF(left, top, innerWidth, bottom - top);

    double cursor = top;
    // Each stacked child also consumes the gap after it, so cursor always stands where the next
    // child begins. A banner without a height is not stacked and costs no gap, whereas a toolbar
    // of height 0 still costs one.
    const auto stack = [&](double h) {
        const QRectF rect(left, cursor, innerWidth, std::max(0.0, h));
        cursor += rect.height() + kSpacing;
        return rect;
    };
    if (input.scanErrorBannerHeight) frame.scanErrorBanner = stack(*input.scanErrorBannerHeight);
    if (input.scopeNoticeBannerHeight) frame.scopeNoticeBanner = stack(*input.scopeNoticeBannerHeight);
    if (input.historyWarningBannerHeight) frame.historyWarningBanner = stack(*input.historyWarningBannerHeight);
    frame.toolbar = stack(input.toolbarHeight);

    // The actions panel keeps its height at the bottom; the row takes what lies between.
    const double actionsTop = std::max(cursor, bottom - kActionsPanelHeight);
    frame.actionsPanel = QRectF(left, actionsTop, innerWidth, std::max(0.0, bottom - actionsTop));
    const double rowHeight = std::max(0.0, actionsTop - kSpacing - cursor);

    // The rail and its gap leave the row together; the rail slides in from the window's edge.
    const double progress = std::max(0.0, input.railProgress);
    // Progress is not capped at 1 here, so the spring's overshoot moves panel and rail a little
    // too far; only the opacity is capped.
    const double railShare = (kRailWidth + kSpacing) * progress;
    frame.panel = QRectF(left, cursor, std::max(0.0, innerWidth - railShare), rowHeight);
    const double shownX = left + innerWidth - kRailWidth;
    // At width 1000 the rail goes from x = 1000, just outside the window, to 710.
    const double railX = width + (shownX - width) * progress;
    const double railHeight = std::clamp(input.railHeight, 0.0, rowHeight);
    frame.rail = QRectF(railX, cursor + (rowHeight - railHeight) / 2, kRailWidth, railHeight);
    frame.railOpacity = std::clamp(progress, 0.0, 1.0);
    return frame;
}

// The sine term makes the movement start with zero velocity. A dampingFraction of 1 would make
// damped zero and divide by it.
double dampedSpringProgress(double seconds, double response, double dampingFraction) {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

double dampedSpringSettlingTime(double response, double dampingFraction) {
    // The envelope of the deviation is (1 + decay/damped) e^(-decay t); it bounds the deviation.
    const double omega = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    // Solves the envelope for the time at which it has fallen to 0.001. Response 0.24 and damping
    // 0.85 give about 0.35 seconds.
    return std::log((1 + decay / damped) / 0.001) / decay;
}

} // namespace quorvane::app
