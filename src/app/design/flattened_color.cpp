#include "app/design/flattened_color.h"

#include <algorithm>
#include <cmath>

namespace quorvane::app {

QColor flattenedOnto(const QColor& top, const QColor& below) {
    const float alpha = top.alphaF();
    if (alpha >= 1.0f) return top;
    const QColor ground = below.toRgb();
    const QColor source = top.toRgb();
    const auto mix = [alpha](float a, float b) { return a * alpha + b * (1.0f - alpha); };
    return QColor::fromRgbF(mix(source.redF(), ground.redF()), mix(source.greenF(), ground.greenF()),
                            mix(source.blueF(), ground.blueF()), 1.0f);
}

namespace {

// x * a / 255 per channel, rounded as the raster engine does.
QRgb byteMul(QRgb x, unsigned a) {
    unsigned t = (x & 0xff00ffU) * a;
    t = (t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    t &= 0xff00ffU;
    x = ((x >> 8) & 0xff00ffU) * a;
    x = x + ((x >> 8) & 0xff00ffU) + 0x800080U;
    x &= 0xff00ff00U;
    return x | t;
}

} // namespace

QRgb rasterSourceOver(const QColor& top, double opacity, QRgb below) {
    // The painter folds its opacity into the colour's 16-bit alpha in 1/256 steps and premultiplies
    // at 16 bits before it narrows the colour to 8 bits.
    const QRgba64 wide = top.rgba64();
    const auto opacity256 = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    const auto alpha = static_cast<quint16>((static_cast<unsigned>(wide.alpha()) * opacity256) >> 8);
    const QRgb source = QRgba64::fromRgba64(wide.red(), wide.green(), wide.blue(), alpha).premultiplied().toArgb32();
    return source + byteMul(below, 255U - static_cast<unsigned>(qAlpha(source)));
}

QColor withAlphaScaled(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

} // namespace quorvane::app
