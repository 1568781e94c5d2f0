/*
 * Picks a percentage's decimals, then formats it through shareText.
 */
#include "app/state/share_figure.h"

#include <cmath>

#include "app/core/share_text.h"

namespace quorvane::app {

int keyFigureFractionDigits(double value) {
    if (value > 99 && value < 100) return 2;
    // 42.0 equals its rounding and gets 0 digits; 42.25 gets 1.
    if (value == std::round(value)) return 0;
    return 1;
}

std::string shareFigure(double percent, const NumberLocale& locale) {
    return shareText(percent, keyFigureFractionDigits(percent), locale);
}

} // namespace quorvane::app
