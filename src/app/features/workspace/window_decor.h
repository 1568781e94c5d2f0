#pragma once

#include <array>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/design/app_appearance.h"
#include "engine/support/timestamp.h"

// The window's decoration as pure functions of size and time: the drifting lights behind the
// workspace, the sweep band of the scan track and the logo glyph. The widgets only paint these.
namespace quorvane::app {

// Seconds since 2001-01-01T00:00:00Z: the decor's time base, so its motion follows the wall clock.
double decorTime(Timestamp t) noexcept;

// One light spot: a radial gradient from white at `opacity` in the centre to clear at `radius`.
struct AmbientGlow {
    QPointF centre;
    double radius = 0;
    double opacity = 0;
};

// The three lights of a view of `size` at decor time `t`. Radii follow the width only; the light
// scheme draws them at 55 % of the dark scheme's strength.
std::array<AmbientGlow, 3> ambientGlows(QSizeF size, double t, ColorScheme scheme, double strengthScale) noexcept;

// The most that any pixel's 8-bit white level can differ between the lights `a` and `b` of one view
// (a bound: a gradient falls by opacity × 255 over its radius, so a centre moved by d changes a pixel
// by at most opacity × 255 × d / radius). The lights drift a few points a second over radii of
// hundreds, so most ticks change no pixel at all.
double glowLevelChange(const std::array<AmbientGlow, 3>& a, const std::array<AmbientGlow, 3>& b) noexcept;

// A change below this many levels rounds to the same pixels and is not repainted.
inline constexpr double glowRepaintLevels = 0.5;

// The sweep's period in seconds and its peak opacity of the indigo at the band's middle.
inline constexpr double scanSweepPeriod = 2.6;
inline constexpr double scanSweepPeakOpacity = 0.16;

// The horizontal span [x0, x1] of the sweep band in a track of `width` at decor time `t`: 0.7 w wide,
// entering at the leading edge at the start of each period and leaving at the trailing edge.
struct SweepBand {
    double x0 = 0;
    double x1 = 0;
};
SweepBand scanSweepBand(double width, double t) noexcept;

// One tile of the logo glyph: its rectangle and corner radius (in points, not scaled with the box).
struct GlyphTile {
    QRectF rect;
    double corner = 0;
};
std::array<GlyphTile, 4> treemapGlyphTiles(QSizeF size) noexcept;

} // namespace quorvane::app
