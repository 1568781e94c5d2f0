#pragma once

#include <QPalette>
#include <QVariant>

#include "app/design/app_appearance.h"

namespace quorvane::app {

// The window property in which the appearance controller records a window's scheme.
inline constexpr const char* kColorSchemeProperty = "quorvaneColorScheme";

// The scheme recorded in a window's property ("dark" or "light"), else the lightness of the palette.
ColorScheme colorSchemeFrom(const QVariant& recorded, const QPalette& palette);

// The scheme a widget is drawn in: its window's scheme as the appearance controller set it, else
// the lightness of the widget's palette. A template, so this header needs no widget library: it is
// instantiated only where the widget type is known.
template <class Widget>
ColorScheme colorSchemeOf(const Widget* widget) {
    if (!widget) return ColorScheme::light;
    return colorSchemeFrom(widget->window()->property(kColorSchemeProperty), widget->palette());
}

} // namespace quorvane::app
