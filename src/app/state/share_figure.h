#pragma once

#include <string>

#include "engine/text/number_locale.h"

// One rule for a key figure and a share in percent, wherever the window shows it: the coverage in
// the header, its tile in the key-figure rail and the storage strip read the same.
namespace quorvane::app {

// 2 strictly between 99 and 100 (so 99.5 does not read as a round 100), 0 for a whole number,
// else 1.
int keyFigureFractionDigits(double value);

// The share with keyFigureFractionDigits digits and the locale's separators, without the percent
// sign; short of 100 it never reads as a full 100: 99.99994 reads "> 99,99", 99.5 "99,50", 42.25
// "42,3" (German).
std::string shareFigure(double percent, const NumberLocale& locale);

} // namespace quorvane::app
