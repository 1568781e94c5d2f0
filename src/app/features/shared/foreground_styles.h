#pragma once

#include <QColor>

#include "app/design/app_appearance.h"

namespace quorvane::app {

// The views' text emphasis levels below the primary text: the scheme's text colour at a reduced
// opacity, so the ground shows through as it does under label colours of the same names.
QColor primaryForeground(ColorScheme scheme);
QColor secondaryForeground(ColorScheme scheme);
QColor tertiaryForeground(ColorScheme scheme);

} // namespace quorvane::app
