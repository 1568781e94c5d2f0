/*
 * Hands file and web actions to the desktop. A reveal first asks the file manager over D-Bus
 * without blocking, and opens the containing folder if the bus is not connected or the call fails.
 * Either way it ends in one revealed signal, which for the D-Bus route needs a running event loop.
 */
#include "app/services/system_desktop_services.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

namespace quorvane::app {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";
// A file manager that takes longer than this is treated as absent; the folder opens instead.
constexpr int kRevealTimeoutMs = 5000;

QUrl fileUrl(const QString& path) { return QUrl::fromLocalFile(path); }

} // namespace

SystemDesktopServices::SystemDesktopServices(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {}

void SystemDesktopServices::reveal(const std::string& path) {
    const QString local = QString::fromStdString(path);
    if (!m_bus.isConnected()) {
        openContainingFolder(local);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
                                       QString::fromLatin1(kFileManagerInterface), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(fileUrl(local).toEncoded())} << QString();
    // The watcher is a child of this object, and this is also the connection's context, so the
    // lambda cannot run after the object is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kRevealTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, local] {
        // The watcher is still emitting finished here, so its deletion waits for the event loop.
        watcher->deleteLater();
        if (watcher->isError()) {
            openContainingFolder(local);
            return;
        }
        emit revealed(true);
    });
}

void SystemDesktopServices::open(const std::string& path) {
    QDesktopServices::openUrl(fileUrl(QString::fromStdString(path)));
}

void SystemDesktopServices::openWebPage(const std::string& url) {
    // StrictMode makes a malformed address an invalid QUrl instead of repairing it.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void SystemDesktopServices::copyPath(const std::string& path) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(path), QClipboard::Clipboard);
}

// For "/home/u/a.txt" this opens "/home/u". The signal is sent whether or not the folder opened.
void SystemDesktopServices::openContainingFolder(const QString& path) {
    // Without a file manager or a handler for folders nothing opens: the window says so.
    if (!QDesktopServices::openUrl(fileUrl(QFileInfo(path).absolutePath())))
        reportFailure(revealFailureTitle(), revealFailureText());
    emit revealed(false);
}

SystemDesktopServices& systemDesktopServices() {
    // Never deleted, so no destructor runs during static cleanup, when the Qt application object
    // may already be gone.
    static SystemDesktopServices* const services = new SystemDesktopServices();
    return *services;
}

} // namespace quorvane::app
