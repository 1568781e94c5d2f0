#include "app/app/quorvane_shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include <unistd.h>

#include "app/app/folder_chooser_dialog.h"
#include "app/app/qa_snapshot_renderer.h"
#include "app/app/standard_features.h"
#include "app/core/background_run.h"
#include "app/core/launch_mode.h"
#include "app/features/settings/views/settings_view.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/app_data_locations.h"
#include "app/services/keychain_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/update_checker.h"
#include "app/services/update_installer.h"
#include "app/state/comparison_runner.h"
#include "app/state/scan_runner.h"
#include "app/state/workspace_view_model.h"
#include "engine/net/http_client.h"
#include "engine/platform/memory_reuse.h"

namespace quorvane::app {

QuorvaneShell::QuorvaneShell(std::shared_ptr<SettingsStore> settings, bool watchDesktop, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_appearance(std::make_unique<AppearanceController>(m_settings)),
      m_mainWindow(std::make_unique<MainWindow>(m_settings)), m_localData{AppDataLocations::standard(),
                                                                          std::make_shared<SystemCredentialStore>(),
                                                                          m_settings} {
    if (watchDesktop) m_appearance->followDesktop(QDBusConnection::sessionBus());
    m_appearance->addWindow(m_mainWindow.get());
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, &QuorvaneShell::openSettings);
    connect(m_mainWindow.get(), &MainWindow::closed, this, [this] {
        if (m_settingsWindow) m_settingsWindow->close();
        QCoreApplication::quit();
    });
}

QuorvaneShell::~QuorvaneShell() = default;

void QuorvaneShell::setWorkspace(WorkspaceView* workspace) {
    m_mainWindow->setContent(workspace);
    const WorkspaceServices& services = workspace->viewModel().services();
    m_localData = LocalDataServices{services.locations, services.credentials, services.settings};
    m_http = services.http;
    connect(workspace, &WorkspaceView::settingsRequested, this, &QuorvaneShell::openSettings);
}

void QuorvaneShell::show() { m_mainWindow->show(); }

void QuorvaneShell::openSettings() {
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>();
        // The screen's own checker on the same feed as the main window's, with the process's one client.
        m_settingsWindow->setContent(new SettingsView(
            m_localData,
            SettingsUpdateServices{updateFeedBaseURL(), m_http ? m_http : std::make_shared<CurlHttpClient>()}));
        m_settingsWindow->setFixedSize(SettingsView::kWidth, SettingsView::kHeight);
        m_appearance->addWindow(m_settingsWindow.get());
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

WorkspaceServices realWorkspaceServices(std::shared_ptr<SettingsStore> settings, LaunchMode launch,
                                        QWidget* dialogParent) {
    WorkspaceServices services{std::move(settings),
                               std::make_shared<FileSystemScopeAccess>(),
                               std::make_shared<SystemCredentialStore>(),
                               std::make_shared<DialogFolderChooser>(dialogParent),
                               AppDataLocations::standard(),
                               makeNativeScanRunner()};
    services.launch = std::move(launch);
    services.comparisonRunner = makeComparisonRunner();
    // One client for every request of the process, as the platform keeps one shared session.
    services.http = std::make_shared<CurlHttpClient>();
    services.updateFeedBaseURL = updateFeedBaseURL();
    return services;
}

QTranslator* installQtTranslations(const QString& directory, const QString& language) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + language, directory) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

namespace {

// The window's life: the application object, the shell, the event loop, and the work left running
// for the closed window cancelled and joined before the application object goes. False in
// `everyWorkerEnded` when a worker stayed stuck past the grace period (left behind, detached).
int runWindow(int argc, char** argv, const LaunchMode& mode, bool& everyWorkerEnded) {
    // Scans make and free large lists one after another: pooled, they reuse each other's pages.
    platform::poolLargeBlocks();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    installQtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    const auto settings = std::make_shared<QSettingsStore>();
    int status = 0;
    {
        QuorvaneShell shell(settings, true);
        auto* workspace =
            new WorkspaceView(realWorkspaceServices(settings, mode, &shell.mainWindow()), standardWorkspaceFeatures());
        shell.setWorkspace(workspace);
        shell.show();
        status = QApplication::exec();
    }
    everyWorkerEnded = BackgroundRun::shutDown();
    // A worker left behind still holds the settings, so they are not written on their release.
    if (!everyWorkerEnded) settings->sync();
    return status;
}

} // namespace

int runQuorvane(int argc, char** argv) {
    // Decided before any application object: the launch modes need no display.
    // The command line is read here once; the workspace gets its options through its services.
    const LaunchMode mode = launchModeFrom(std::vector<std::string>(argv, argv + argc), currentWorkingDirectory());
    switch (mode.kind) {
    case LaunchMode::Kind::keychainSelfTest:
        std::cout << KeychainCredentialStore::selfTestReport() << '\n' << std::flush;
        return 0;
    case LaunchMode::Kind::version:
        std::cout << versionLine() << '\n' << std::flush;
        return 0;
    case LaunchMode::Kind::renderSnapshots:
        return runQASnapshotLaunch(argc, argv, mode.outputDirectory);
    case LaunchMode::Kind::normal:
        break;
    }
    // Without a display Qt aborts inside the application object with advice to reinstall; say
    // what is missing instead.
    if (!graphicalSessionConfigured()) {
        std::cerr << kNoGraphicalSessionMessage << '\n' << std::flush;
        return 1;
    }

    bool everyWorkerEnded = true;
    const int status = runWindow(argc, argv, mode, everyWorkerEnded);
    // An installed update starts in place of this process, as a fresh launch without arguments.
    if (auto program = UpdateInstaller::takeRequestedRelaunch()) {
        char* arguments[] = {program->data(), nullptr};
        ::execv(program->c_str(), arguments);
        std::cerr << "quorvane: " << *program << ": " << std::strerror(errno) << '\n' << std::flush;
    }
    // A worker stuck in the kernel (a mount that stopped answering) may wake while the process's
    // static objects are torn down: the process ends here instead, its work already saved.
    if (!everyWorkerEnded) {
        std::cout << std::flush;
        std::cerr << std::flush;
        std::_Exit(status);
    }
    return status;
}

} // namespace quorvane::app
