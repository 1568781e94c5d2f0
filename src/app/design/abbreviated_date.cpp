#include "app/design/abbreviated_date.h"

#include <cmath>

#include <QDateTime>
#include <QRegularExpression>

namespace quorvane::app {

namespace {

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

QString abbreviatedDate(Timestamp moment, const QLocale& locale) {
    const double seconds = moment.secondsSince1970;
    // Beyond any calendar QDateTime keeps (and beyond a 64-bit millisecond count).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return {};
    const auto milliseconds = static_cast<qint64>(std::floor(seconds * 1000));
    return abbreviatedDate(QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().date(), locale);
}

} // namespace quorvane::app
