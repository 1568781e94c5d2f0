#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QTranslator;

#include "app/app/appearance_controller.h"
#include "app/app/main_window.h"
#include "app/app/settings_window.h"
#include "app/core/launch_mode.h"
#include "app/features/settings/settings_screen_model.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_services.h"

namespace quorvane::app {

class WorkspaceView;

// The windows of a normal launch: the main window and, once asked for, the one Settings window,
// both kept in the chosen colour scheme. Closing the main window ends the event loop.
class QuorvaneShell final : public QObject {
    Q_OBJECT

public:
    // `watchDesktop`: follow the desktop portal's colour scheme (off in tests).
    QuorvaneShell(std::shared_ptr<SettingsStore> settings, bool watchDesktop, QObject* parent = nullptr);
    ~QuorvaneShell() override;

    MainWindow& mainWindow() noexcept { return *m_mainWindow; }
    // The Settings window when it was opened once; null before.
    SettingsWindow* settingsWindow() noexcept { return m_settingsWindow.get(); }
    AppearanceController& appearance() noexcept { return *m_appearance; }

    // The main window's content; its requests for the Settings window open it, and the settings
    // screen deletes through the same data folder, credential store and settings.
    void setWorkspace(WorkspaceView* workspace);
    void show();
    // Shows and raises the one Settings window, creating it on first use.
    void openSettings();

private:
    std::shared_ptr<SettingsStore> m_settings;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    // What the settings screen deletes through; the standard places until a workspace is set.
    LocalDataServices m_localData;
    // The process's HTTP client, once a workspace brought one.
    std::shared_ptr<HttpClient> m_http;
};

// The application's services, wired in this one place: native scans and comparisons, libcurl for
// the AI advisor, the desktop's folder dialog (parented to `dialogParent`), real folder access, the
// system credential store, the standard data folder and the launch options.
WorkspaceServices realWorkspaceServices(std::shared_ptr<SettingsStore> settings, LaunchMode launch,
                                        QWidget* dialogParent);

// The language the interface is written in: every text of the string table has a German default.
inline constexpr const char* kInterfaceLanguage = "de";

// Installs Qt's own translations ("qtbase_<language>.qm" in `directory`) for the interface
// language, so Qt's dialogs and standard buttons speak it too; null, and nothing changed, when the
// file is missing or unreadable. The translator is a child of the application.
QTranslator* installQtTranslations(const QString& directory,
                                   const QString& language = QString::fromLatin1(kInterfaceLanguage));

// The program: the launch modes that end the process, else the windows and the event loop.
int runQuorvane(int argc, char** argv);

} // namespace quorvane::app
