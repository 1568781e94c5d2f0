/*
 * Computes the colours that translucent painting would leave, so that callers can paint opaque
 * ones. flattenedOnto mixes in floating point, while the raster functions repeat the integer steps
 * of Qt's engine: premultiply, scale by coverage, then add what remains of the ground.
 */
#include "app/design/flattened_color.h"

#include <algorithm>
#include <cmath>

namespace quorvane::app {

QColor flattenedOnto(const QColor& top, const QColor& below) {
    const float alpha = top.alphaF();
    if (alpha >= 1.0f) return top;
    const QColor ground = below.toRgb();
    const QColor source = top.toRgb();
    // White at alpha 0.5 over black gives 0.5 in each channel. The alpha of `below` is never read,
    // so it has to be opaque.
    const auto mix = [alpha](float a, float b) { return a * alpha + b * (1.0f - alpha); };
    return QColor::fromRgbF(mix(source.redF(), ground.redF()), mix(source.greenF(), ground.greenF()),
                            mix(source.blueF(), ground.blueF()), 1.0f);
}

namespace {

// x * a / 255 per channel, rounded as the raster engine does.
QRgb byteMul(QRgb x, unsigned a) {
    // Works on two channels at once, each with 8 spare bits above it for the product. Adding the
    // product's high byte and 0x80 before the shift divides by 255 with rounding: 255 * 128 =
    // 32640, plus 127 and 128 is 32895, and shifted by 8 that is 128.
    unsigned t = (x & 0xff00ffU) * a;
    t = (t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    t &= 0xff00ffU;
    x = ((x >> 8) & 0xff00ffU) * a;
    x = x + ((x >> 8) & 0xff00ffU) + 0x800080U;
    x &= 0xff00ff00U;
    return x | t;
}

} // namespace

QRgb rasterPremultiplied(const QColor& color, double opacity) {
    // The painter folds its opacity into the colour's 16-bit alpha in 1/256 steps and premultiplies
    // at 16 bits before it narrows the colour to 8 bits.
    const QRgba64 wide = color.rgba64();
    // An opacity of 0.5 becomes 128, which takes a full alpha of 65535 to 32767.
    const auto opacity256 = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    const auto alpha = static_cast<quint16>((static_cast<unsigned>(wide.alpha()) * opacity256) >> 8);
    return QRgba64::fromRgba64(wide.red(), wide.green(), wide.blue(), alpha).premultiplied().toArgb32();
}

QRgb rasterBlend(QRgb source, unsigned coverage, QRgb below) {
    if (coverage < 255) source = byteMul(source, coverage);
    // The plain addition cannot carry between channels as long as `source` is premultiplied: no
    // channel exceeds its alpha a, and the ground adds at most 255 - a.
    return source + byteMul(below, 255U - static_cast<unsigned>(qAlpha(source)));
}

QRgb rasterSourceOver(const QColor& top, double opacity, QRgb below) {
    return rasterBlend(rasterPremultiplied(top, opacity), 255, below);
}

QColor withAlphaScaled(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

} // namespace quorvane::app
