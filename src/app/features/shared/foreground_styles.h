#pragma once

#include <QColor>

#include "app/design/app_appearance.h"

namespace quorvane::app {

// The views' text emphasis levels below the primary text: the scheme's text colour at a reduced
// opacity, so the ground shows through as it does under label colours of the same names.
QColor primaryForeground(ColorScheme scheme);
QColor secondaryForeground(ColorScheme scheme);
QColor tertiaryForeground(ColorScheme scheme);

// The hairline under the window's header, which sheets that continue the window's look repeat.
QColor windowRuleColor(ColorScheme scheme);

// The hover card's fill opacity: Qt blurs nothing behind a child widget, so a denser card fill stands
// in for a translucent material. The scan theatre's card has the same surface.
inline constexpr double kHoverCardFillOpacity = 0.95;

} // namespace quorvane::app
