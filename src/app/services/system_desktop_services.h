#pragma once

#include <string>

#include <QDBusConnection>
#include <QObject>

#include "app/services/desktop_services.h"

namespace quorvane::app {

// The desktop's own services: the file manager's FileManager1 interface on the session bus for
// reveal, the desktop's URL handler for open and for web pages, the system clipboard for copy. No shell is involved.
// A reveal that neither the file manager nor the URL handler takes is reported as a failure.
class SystemDesktopServices final : public QObject, public DesktopServices {
    Q_OBJECT

public:
    explicit SystemDesktopServices(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);

    void reveal(const std::string& path) override;
    void open(const std::string& path) override;
    void copyPath(const std::string& path) override;

protected:
    void openWebPage(const std::string& url) override;

signals:
    // After each reveal: true when the file manager took it, false when the folder was opened instead.
    void revealed(bool byFileManager);

private:
    void openContainingFolder(const QString& path);

    QDBusConnection m_bus;
};

// The one instance the application's views share, made on first use on the main thread.
SystemDesktopServices& systemDesktopServices();

} // namespace quorvane::app
