/*
 * Chooses white or black label text for a fill by undoing each channel's sRGB encoding, weighting
 * the three into a luminance and comparing contrast ratios.
 */
#include "app/design/label_contrast.h"

#include <algorithm>
#include <cmath>

#include "app/design/flattened_color.h"

namespace quorvane::app {

namespace {

double linearChannel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor labelColorOn(const QColor& fill, const QColor& ground) {
    // Luminance ignores alpha, so a translucent fill is blended with the ground first; otherwise a
    // faint black over white would count as black.
    const QColor shown = fill.alphaF() < 1 ? flattenedOnto(fill, ground) : fill;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // A tie goes to white.
    return contrastRatio(white, shown) >= contrastRatio(black, shown) ? white : black;
}

} // namespace quorvane::app
