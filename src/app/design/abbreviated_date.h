#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include "engine/support/timestamp.h"

namespace quorvane::app {

// A date in the locale's abbreviated style, without weekday or time: de_DE "12. Jan. 2025",
// en_US "Jan 12, 2025". The locale's long date pattern with the month abbreviated and the weekday left out.
QString abbreviatedDate(const QDate& date, const QLocale& locale);
// The moment's calendar day in the local time zone, as above.
QString abbreviatedDate(Timestamp moment, const QLocale& locale);
// The moment's day as above with its local time in the locale's short style: de_DE "15. Dez. 2026, 09:34".
QString abbreviatedDateTime(Timestamp moment, const QLocale& locale);

// The locale every date the user reads is written in. The interface is German whatever the
// environment says, so a date never puts "Dec" into a German sentence.
QLocale interfaceDateLocale();

} // namespace quorvane::app
