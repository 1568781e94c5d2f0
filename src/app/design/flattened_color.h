#pragma once

#include <QColor>
#include <QRgb>

namespace quorvane::app {

// The opaque colour a translucent `top` gives painted over the opaque `below` (source over).
// Qt's raster engine fills a translucent colour with antialiasing on a scaled device (a pixel ratio
// of 2) tens of times slower than an opaque one, so views whose shapes lie side by side on a known
// ground paint the colour they would show instead.
QColor flattenedOnto(const QColor& top, const QColor& below);

// The pixel Qt's raster engine leaves where `top`, drawn at the painter's `opacity`, covers an
// opaque pixel `below` wholly (source over, 8 bits a channel, its own rounding). Painting this opaque
// colour instead gives the same inside and differs only at antialiased edges, by a level or so.
QRgb rasterSourceOver(const QColor& top, double opacity, QRgb below);
// `color` at the painter's `opacity` as the raster engine blends it: premultiplied, 8 bits a channel.
QRgb rasterPremultiplied(const QColor& color, double opacity);
// The pixel the raster engine leaves where the premultiplied `source` covers `below` by `coverage`
// (of 255) in an antialiased span.
QRgb rasterBlend(QRgb source, unsigned coverage, QRgb below);

// `color` with its alpha multiplied by `factor`.
QColor withAlphaScaled(QColor color, double factor);

} // namespace quorvane::app
