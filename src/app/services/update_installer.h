#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/core/background_run.h"
#include "app/services/abstract_update_installer.h"
#include "app/services/desktop_services.h"
#include "app/services/update_attempt.h"
#include "engine/net/http_client.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

// The update signing public key built into the program (QV_UPDATE_PUBLIC_KEY).
std::string builtInUpdatePublicKey();

// The one installer of the main window: runs an UpdateAttempt on a worker and publishes its phase
// on the main thread. After `finished` it asks, quitDelay later, for the program to end (the
// relaunch seam); the program then starts <root>/current/bin/quorvane (relaunchProgram()).
class UpdateInstaller final : public AbstractUpdateInstaller {
    Q_OBJECT

public:
    // `requestQuit` closes the main window as the quit command does; absent: QCoreApplication::quit.
    UpdateInstaller(std::string publicKeyBase64, std::shared_ptr<const HttpClient> http,
                    std::shared_ptr<DesktopServices> desktop, UpdateInstallerEnvironment environment,
                    std::function<void()> requestQuit = {}, QObject* parent = nullptr);
    ~UpdateInstaller() override;

    const Phase& phase() const noexcept override { return m_phase; }
    bool isRunning() const noexcept { return m_run.isRunning(); }

    // One attempt; a call while one runs does nothing. The outcome is the final phase.
    void install(const UpdateManifest::Release& release) override;
    // Selects the prepared bundle in the file manager while the phase is readyForManualInstall.
    void revealPreparedBundle() override;

    // The program to start after the event loop, once an attempt finished; empty otherwise.
    const std::string& relaunchProgram() const noexcept { return m_relaunchProgram; }

    // The program the last finished attempt asked to start once the event loop has ended, taken
    // (cleared) by the caller: runQuorvane starts it with execv, without arguments.
    static std::optional<std::string> takeRequestedRelaunch();

    // For tests: the hooks of the attempts started from now on (the phase hook is the installer's).
    void setAfterStepHook(std::function<void(std::string_view)> hook) { m_afterStep = std::move(hook); }

signals:
    // quitDelay after `finished`, besides the quit request.
    void relaunchRequested();

private:
    void publish(Phase phase);

    std::string m_publicKey;
    std::shared_ptr<const HttpClient> m_http;
    std::shared_ptr<DesktopServices> m_desktop;
    UpdateInstallerEnvironment m_environment;
    std::function<void()> m_requestQuit;
    std::function<void(std::string_view)> m_afterStep;
    Phase m_phase{};
    std::string m_relaunchProgram;
    BackgroundRun m_run;
};

} // namespace quorvane::app
