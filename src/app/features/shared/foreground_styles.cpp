/*
 * Derives the text colours from the palette's text colour by changing only its opacity; the rule
 * colour is fixed per scheme.
 */
#include "app/features/shared/foreground_styles.h"

#include "app/design/app_theme.h"

namespace quorvane::app {

namespace {

// Replaces the colour's alpha instead of multiplying it, so an opacity already in the palette
// colour would be lost.
QColor withForegroundAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QColor primaryForeground(ColorScheme scheme) { return AppTheme::applicationPalette(scheme).color(QPalette::Text); }

QColor secondaryForeground(ColorScheme scheme) {
    return withForegroundAlpha(primaryForeground(scheme), scheme == ColorScheme::dark ? 0.55f : 0.5f);
}

QColor tertiaryForeground(ColorScheme scheme) {
    return withForegroundAlpha(primaryForeground(scheme), scheme == ColorScheme::dark ? 0.25f : 0.26f);
}

QColor windowRuleColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
}

} // namespace quorvane::app
