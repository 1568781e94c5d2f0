/*
 * Holds the process-wide failure listener with its texts, and decides which URLs count as web
 * pages.
 */
#include "app/services/desktop_services.h"

#include <utility>

#include <QString>
#include <QUrl>

#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
DesktopServices::FailureListener& failureListener() {
    // Created at the first call, so it is ready however early a listener is set.
    static DesktopServices::FailureListener listener;
    return listener;
}
} // namespace

void DesktopServices::setFailureListener(FailureListener listener) { failureListener() = std::move(listener); }

std::string DesktopServices::revealFailureTitle() {
    return QVStrings::text("Im Dateimanager anzeigen", "Im Dateimanager anzeigen");
}

std::string DesktopServices::revealFailureText() {
    return QVStrings::text("Der Dateimanager konnte nicht geöffnet werden.",
                           "Der Dateimanager konnte nicht geöffnet werden.");
}

void DesktopServices::reportFailure(const std::string& title, const std::string& message) {
    // An empty listener tests false, and the failure is then dropped.
    if (const FailureListener& listener = failureListener()) listener(title, message);
}

bool DesktopServices::isWebURL(std::string_view url) {
    // Strict mode makes a malformed URL invalid instead of repairing it.
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

} // namespace quorvane::app
