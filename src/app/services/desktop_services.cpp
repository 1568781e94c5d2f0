#include "app/services/desktop_services.h"

#include <QString>
#include <QUrl>

namespace quorvane::app {

bool DesktopServices::isWebURL(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

} // namespace quorvane::app
