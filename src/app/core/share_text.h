#pragma once

#include <string>

#include "engine/text/number_locale.h"

// A share in percent is never shown as a full 100 while it falls short of it: a scan that skipped
// one item of millions read "100,00 %" beside "1 Element übersprungen".
namespace quorvane::app {

// Whether `percent`, below 100, rounds up to 100 at `digits` fraction digits.
bool readsAsFullShare(double percent, int digits);
// "> " and the largest figure below 100 at `digits` fraction digits: "> 99,99", "> 99".
std::string shareShortOfFull(int digits, const NumberLocale& locale);
// The share at `digits` fraction digits with the locale's separators; one short of 100 that would
// read as 100 reads as shareShortOfFull instead.
std::string shareText(double percent, int digits, const NumberLocale& locale);

} // namespace quorvane::app
