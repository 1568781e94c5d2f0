#pragma once

#include <optional>

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The main window's frame, from top to bottom: the update and memory banners, the header, a 1 pt
// rule, then the work area inset by 18 on every side with 14 between its children: the scan error
// banner, the scope notice banner, the history warning banner (each only while shown), the toolbar, the row of panel and KPI
// rail (14 apart), and the 238 high next-best-actions panel. The panel takes what is left.
struct WorkspaceFrameLayout {
    static constexpr double kRuleHeight = 1;
    static constexpr double kInset = 18;
    static constexpr double kSpacing = 14;
    static constexpr double kRailWidth = 272;
    static constexpr double kActionsPanelHeight = 238;

    struct Input {
        QSizeF contentSize;
        double updateBannerHeight = 0;
        double memoryBannerHeight = 0;
        double headerHeight = 72;
        // Absent while the banner is not shown; measured at workAreaWidth() when it is.
        std::optional<double> scanErrorBannerHeight;
        std::optional<double> scopeNoticeBannerHeight;
        std::optional<double> historyWarningBannerHeight;
        double toolbarHeight = 0;
        // The rail's own height; it is centred in the row and never taller than the row.
        double railHeight = 0;
        // 0 = rail out, 1 = rail in. Values a little past 1 come from the spring's overshoot.
        double railProgress = 1;
    };

    QRectF updateBanner;
    QRectF memoryBanner;
    QRectF header;
    QRectF rule;
    QRectF workArea;
    std::optional<QRectF> scanErrorBanner;
    std::optional<QRectF> scopeNoticeBanner;
    std::optional<QRectF> historyWarningBanner;
    QRectF toolbar;
    QRectF panel;
    QRectF rail;
    // The rail's fade; it is hidden at 0.
    double railOpacity = 1;
    QRectF actionsPanel;

    static WorkspaceFrameLayout make(const Input& input);
    // The width the work area's banners are measured at.
    static double workAreaWidth(double contentWidth);
};

// The rail's slide: a damped spring (mass 1) released from 0 towards 1, at `seconds` after the
// release. `response` is the period of the undamped spring, `dampingFraction` below 1.
double dampedSpringProgress(double seconds, double response, double dampingFraction);
// Seconds until the spring stays within 0.001 of its target.
double dampedSpringSettlingTime(double response, double dampingFraction);

inline constexpr double kRailSpringResponse = 0.24;
inline constexpr double kRailSpringDamping = 0.85;

} // namespace quorvane::app
