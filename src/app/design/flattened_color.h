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

// `color` with its alpha multiplied by `factor`.
QColor withAlphaScaled(QColor color, double factor);

} // namespace quorvane::app
