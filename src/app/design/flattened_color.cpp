#include "app/design/flattened_color.h"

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

QColor withAlphaScaled(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

} // namespace quorvane::app
