#include "app/app/quorvane_shell.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>

#include "app/core/launch_mode.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/keychain_credential_store.h"

namespace quorvane::app {

QuorvaneShell::QuorvaneShell(std::shared_ptr<SettingsStore> settings, bool watchDesktop, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_appearance(std::make_unique<AppearanceController>(m_settings)),
      m_mainWindow(std::make_unique<MainWindow>(m_settings)) {
    if (watchDesktop) m_appearance->followDesktop(QDBusConnection::sessionBus());
    m_appearance->addWindow(m_mainWindow.get());
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, &QuorvaneShell::openSettings);
    connect(m_mainWindow.get(), &MainWindow::closed, this, [this] {
        if (m_settingsWindow) m_settingsWindow->close();
        QCoreApplication::quit();
    });
}

QuorvaneShell::~QuorvaneShell() = default;

void QuorvaneShell::show() { m_mainWindow->show(); }

void QuorvaneShell::openSettings() {
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>();
        m_appearance->addWindow(m_settingsWindow.get());
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

namespace {

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

int runQuorvane(int argc, char** argv) {
    // Decided before any application object: the launch modes need no display.
    const LaunchMode mode = launchModeFrom(std::vector<std::string>(argv, argv + argc), currentDirectory());
    switch (mode.kind) {
    case LaunchMode::Kind::keychainSelfTest:
        std::cout << KeychainCredentialStore::selfTestReport() << '\n' << std::flush;
        return 0;
    case LaunchMode::Kind::renderSnapshots:
        std::cerr << "quorvane: --render-snapshots is not available in this build\n" << std::flush;
        return 2;
    case LaunchMode::Kind::normal:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvane");
    QApplication::setOrganizationName("Quorvane");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const auto settings = std::make_shared<QSettingsStore>();
    QuorvaneShell shell(settings, true);
    shell.mainWindow().setContent(new WorkspaceView(settings));
    shell.show();
    return QApplication::exec();
}

} // namespace quorvane::app
