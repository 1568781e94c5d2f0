#include "app/core/share_text.h"

#include <algorithm>
#include <cmath>

namespace quorvane::app {

bool readsAsFullShare(double percent, int digits) {
    if (!(percent < 100) || !std::isfinite(percent)) return false;
    // Judged on the text itself, so it agrees with every formatter of the figures to the digit.
    const NumberLocale plain = NumberLocale::posix();
    return plain.fixed(percent, digits) == plain.fixed(100, digits);
}

std::string shareShortOfFull(int digits, const NumberLocale& locale) {
    const int shown = std::clamp(digits, 0, 15);
    return "> " + locale.fixed(100 - std::pow(10.0, -shown), shown, true);
}

std::string shareText(double percent, int digits, const NumberLocale& locale) {
    if (readsAsFullShare(percent, digits)) return shareShortOfFull(digits, locale);
    return locale.fixed(percent, digits, true);
}

} // namespace quorvane::app
