#pragma once

#include <QColor>

namespace quorvane::app {

// The opaque colour a translucent `top` gives painted over the opaque `below` (source over).
// Qt's raster engine fills a translucent colour with antialiasing on a scaled device (a pixel ratio
// of 2) tens of times slower than an opaque one, so views whose shapes lie side by side on a known
// ground paint the colour they would show instead.
QColor flattenedOnto(const QColor& top, const QColor& below);

// `color` with its alpha multiplied by `factor`.
QColor withAlphaScaled(QColor color, double factor);

} // namespace quorvane::app
