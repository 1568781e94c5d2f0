/*
 * Tells a window's scheme from its recorded property, where any valid value other than "dark"
 * means light, or else from whether the palette's Window lightness is below 128.
 */
#include "app/design/color_scheme.h"

#include <QColor>
#include <QString>

namespace quorvane::app {

ColorScheme colorSchemeFrom(const QVariant& recorded, const QPalette& palette) {
    if (recorded.isValid())
        return recorded.toString() == QLatin1String("dark") ? ColorScheme::dark : ColorScheme::light;
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

} // namespace quorvane::app
