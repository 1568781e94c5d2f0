#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/background_run.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

class AbstractUpdateInstaller;
class MemoryPressureMonitor;
class SettingsStore;
class UpdateChecker;
class WorkspaceViewModel;

// What the main window does once when it first comes on screen, in this order:
//   0. cleanup runs cut short are settled in the journal folder (each closed with what it had
//      done; an item a permanent deletion held under a private name is back under its name before
//      any scan looks for it); each run, in numbers, an item put back or out of reach, and a journal
//      left alone, is named in the scope notice. Settling runs on a worker of its own, so the window never waits for it;
//      the steps below follow its end. A cleanup started meanwhile waits for it in the engine
//      (settleInterruptedRuns goes one call at a time);
//   1. the launch arguments go to the view model (a scan they start runs on without waiting);
//   2. the memory monitor starts (when one is given);
//   3. the unforced update check, whose end starts the next step;
//   4. with "update.automatic" on and an auto-installable release offered: the what's-new marker and
//      the release are stored, then the release is installed and its attempt waited for;
//   5. the pending what's-new marker is consumed: on the first launch of a version installed that
//      way, its stored release (when it has highlights) is handed to the window's what's-new sheet.
// Steps 3–5 run only with update services; the task ends after step 5.
// The scope notice for what settling found: one line per item put back or out of reach, per
// journal left alone or closed to the user, naming its file, and per run cut short, in numbers
// ("Unterbrochene Bereinigung: 158 von 999 Kopien in den Papierkorb verschoben"; a batch cut short
// as the whole batch, its methods' shares named when it used several: "… 70 von 300 Kopien bereinigt
// (50 in den Papierkorb verschoben, 20 endgültig gelöscht)"); those out of
// reach, left alone or closed first, then the runs, then the items put back, each in the order
// given; none when there is nothing to tell. A notice of several lines first says how many follow,
// of which kind ("3 Meldungen: 1 Objekt nicht zurückgelegt, 2 Protokolle nicht ausgewertet"), so
// the banner's first line tells what its whole text holds.
std::optional<std::string> interruptedCleanupNotice(const std::vector<SettledItem>& settled);
// Its title, saying what happened: "Unterbrochene Bereinigung" for items of runs cut short,
// "Bereinigungsprotokoll(e) nicht ausgewertet" for journals left as they are, both where both are.
std::string interruptedCleanupTitle(const std::vector<SettledItem>& settled);

class StartupTask final : public QObject {
    Q_OBJECT

public:
    // Boolean, absent reads as false: the user allows automatic installation.
    static constexpr const char* kAutomaticKey = "update.automatic";
    // The automatically installed release as JSON, written with "update.pendingWhatsNew" and removed
    // with it: the next launch has nothing else that knows its highlights.
    static constexpr const char* kPendingWhatsNewReleaseKey = "update.pendingWhatsNewRelease";

    struct UpdateServices {
        UpdateChecker* checker = nullptr;
        AbstractUpdateInstaller* installer = nullptr;
        std::shared_ptr<SettingsStore> settings;
        // Shows the what's-new sheet of the release just updated to.
        std::function<void(const UpdateManifest::Release&)> presentWhatsNew;
    };

    explicit StartupTask(WorkspaceViewModel& model, MemoryPressureMonitor* memoryMonitor = nullptr,
                         QObject* parent = nullptr)
        : QObject(parent), m_model(model), m_memoryMonitor(memoryMonitor) {}

    // Before runOnce(): the services of steps 3 to 5.
    void setUpdateServices(UpdateServices services) { m_update = std::move(services); }

    // Runs the steps on the first call; later calls do nothing. Returns before settling ends when
    // there is a journal folder to settle.
    void runOnce();
    bool hasRun() const noexcept { return m_hasRun; }
    // True from runOnce() until settling has ended.
    bool isSettling() const noexcept { return m_settling; }
    // True once step 5 is done (at once after step 2 without update services).
    bool isFinished() const noexcept { return m_finished; }

signals:
    // Settling has ended and its notice, if any, is shown.
    void settled();
    void finished();

private:
    void afterSettling(const std::vector<SettledItem>& settled);
    void afterCheck();
    void waitForInstallation();
    void consumeWhatsNew();

    WorkspaceViewModel& m_model;
    MemoryPressureMonitor* m_memoryMonitor;
    UpdateServices m_update;
    BackgroundRun m_settlingRun{this};
    bool m_hasRun = false;
    bool m_settling = false;
    bool m_settlingLaunched = false;
    bool m_finished = false;
};

} // namespace quorvane::app
