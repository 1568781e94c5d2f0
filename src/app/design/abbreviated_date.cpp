/*
 * Writes dates and moments as short text in a given locale. A moment is first checked and
 * converted to local time, then its day is formatted with a pattern derived from the locale's long
 * date format. A moment that cannot be converted gives an empty string.
 */
#include "app/design/abbreviated_date.h"

#include <cmath>
#include <optional>

#include <QDateTime>
#include <QRegularExpression>

namespace quorvane::app {

namespace {

// For a long format of "dddd, d. MMMM yyyy" the weekday and its comma go first, leaving "d. MMMM
// yyyy", and then the month shrinks to give "d. MMM yyyy". The single "d" of the day survives
// because the weekday expression needs four in a row.
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday with the separator that follows it ("dddd, "), or one that ends the pattern.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}$"));
    pattern.remove(weekday);
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    pattern.replace(fullMonth, QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString abbreviatedDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, abbreviatedDatePattern(locale));
}

namespace {

// Beyond any calendar QDateTime keeps (and beyond a 64-bit millisecond count): none.
std::optional<QDateTime> localDateTime(Timestamp moment) {
    const double seconds = moment.secondsSince1970;
    // The range is tested before the cast because converting a double that does not fit to an
    // integer is undefined. At the limit, 1e14 s is 1e17 ms, well within 64 bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return std::nullopt;
    // Rounding down, not toward zero, keeps moments just before 1970 on their own side: -0.0005 s
    // becomes -1 ms, not 0.
    const auto milliseconds = static_cast<qint64>(std::floor(seconds * 1000));
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
}

} // namespace

QString abbreviatedDate(Timestamp moment, const QLocale& locale) {
    const auto local = localDateTime(moment);
    return local ? abbreviatedDate(local->date(), locale) : QString();
}

QString abbreviatedDateTime(Timestamp moment, const QLocale& locale) {
    const auto local = localDateTime(moment);
    if (!local) return {};
    return abbreviatedDate(local->date(), locale) + QStringLiteral(", ") +
           locale.toString(local->time(), QLocale::ShortFormat);
}

QLocale interfaceDateLocale() { return QLocale(QLocale::German, QLocale::Germany); }

} // namespace quorvane::app
