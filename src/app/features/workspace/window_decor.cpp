/*
 * Works out the decoration from its arguments alone and keeps no state between calls. A timestamp
 * passes through decorTime first, and the seconds it yields are the t that ambientGlows and
 * scanSweepBand expect. glowLevelChange then compares two results of ambientGlows, while
 * treemapGlyphTiles depends on the size only.
 */
#include "app/features/workspace/window_decor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::app {

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double referenceDateSince1970 = 978'307'200.0;

} // namespace

double decorTime(Timestamp t) noexcept { return t.secondsSince1970 - referenceDateSince1970; }

std::array<AmbientGlow, 3> ambientGlows(QSizeF size, double t, ColorScheme scheme, double strengthScale) noexcept {
    const double w = size.width();
    const double h = size.height();
    const double s = (scheme == ColorScheme::dark ? 1.0 : 0.55) * strengthScale;
    return {{
        {QPointF(w * (0.28 + 0.1 * std::sin(t / 31)), h * (0.22 + 0.08 * std::cos(t / 41))), 0.42 * w, 0.1 * s},
        {QPointF(w * (0.78 + 0.08 * std::cos(t / 37)), h * (0.68 + 0.09 * std::sin(t / 29))), 0.5 * w, 0.08 * s},
        {QPointF(w * (0.52 + 0.12 * std::sin(t / 53)), h * (0.92 + 0.05 * std::cos(t / 47))), 0.34 * w, 0.06 * s},
    }};
}

double glowLevelChange(const std::array<AmbientGlow, 3>& a, const std::array<AmbientGlow, 3>& b) noexcept {
    double most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The movement bound below holds for equal radii only, so a changed radius, as after a
        // change of width, reports the full 8-bit range.
        if (a[i].radius != b[i].radius) return 255;
        double change = std::abs(a[i].opacity - b[i].opacity) * 255;
        if (a[i].radius > 0) {
            const double moved = std::hypot(a[i].centre.x() - b[i].centre.x(), a[i].centre.y() - b[i].centre.y());
            // With opacity 0.1, radius 400 and a move of 4 points this adds 0.1 * 255 * 4 / 400 =
            // 0.255 levels, which stays under glowRepaintLevels.
            change += std::max(a[i].opacity, b[i].opacity) * 255 * moved / a[i].radius;
        }
        most = std::max(most, change);
    }
    return most;
}

SweepBand scanSweepBand(double width, double t) noexcept {
    double r = std::fmod(t, scanSweepPeriod);
    // fmod keeps the sign of t, so a time before 2001 needs one period added.
    if (r < 0) {
        r += scanSweepPeriod;
    }
    // A whole number of periods written as a double can land a rounding step below the period:
    // that is the start of the next cycle, not its very end.
    if (scanSweepPeriod - r <= std::abs(t) * 4 * std::numeric_limits<double>::epsilon()) {
        r = 0;
    }
    const double p = r / scanSweepPeriod;
    // At width 100 and t = 1.3, p is 0.5 and the band spans 15 to 85; p = 0 gives -70 to 0, just
    // outside the leading edge.
    const double x0 = (1.7 * p - 0.7) * width;
    return {x0, x0 + 0.7 * width};
}

std::array<GlyphTile, 4> treemapGlyphTiles(QSizeF size) noexcept {
    const double w = size.width();
    const double h = size.height();
    // The gap comes from the width and serves both directions. A 100 x 100 box has a gap of 7, a
    // left tile 56 wide and a right column from 63 to 100.
    const double g = 0.07 * w;
    const double a = 0.56 * w;
    const double b = a + g;
    const double c = w - b;
    const double d = 0.58 * h;
    const double e = g + d;
    const double f = h - e;
    const double k = (c - g) * 0.55;
    return {{
        {QRectF(0, 0, a, h), 1.5},
        {QRectF(b, 0, c, d), 1.5},
        {QRectF(b, e, k, f), 1.0},
        {QRectF(b + k + g, e, c - k - g, f), 1.0},
    }};
}

} // namespace quorvane::app
