/*
 * Runs one update attempt at a time on a worker and turns its progress into phases that are stored
 * and signalled on the main thread. install() starts the run; intermediate phases return through
 * posts, the last one through the job's finished or failed handler. Only a finished attempt arms
 * the timer that records the program to start and then asks for the quit, so
 * takeRequestedRelaunch() returns nothing before that.
 */
#include "app/services/update_installer.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace quorvane::app {

namespace {

// Set on the main thread when an attempt's relaunch is due; read there after the event loop.
std::optional<std::string>& updateRequestedRelaunch() {
    // Static, so the value outlives the installer that set it.
    static std::optional<std::string> program;
    return program;
}

} // namespace

std::string builtInUpdatePublicKey() { return QV_UPDATE_PUBLIC_KEY; }

std::optional<std::string> UpdateInstaller::takeRequestedRelaunch() {
    return std::exchange(updateRequestedRelaunch(), std::nullopt);
}

UpdateInstaller::UpdateInstaller(std::string publicKeyBase64, std::shared_ptr<const HttpClient> http,
                                 std::shared_ptr<DesktopServices> desktop, UpdateInstallerEnvironment environment,
                                 std::function<void()> requestQuit, QObject* parent)
    : AbstractUpdateInstaller(parent), m_publicKey(std::move(publicKeyBase64)), m_http(std::move(http)),
      m_desktop(std::move(desktop)), m_environment(std::move(environment)), m_requestQuit(std::move(requestQuit)),
      m_run(this) {}

UpdateInstaller::~UpdateInstaller() = default;

void UpdateInstaller::publish(Phase phase) {
    // Stored before the signal, so a slot that reads phase() sees the new one.
    m_phase = std::move(phase);
    emit phaseChanged();
}

void UpdateInstaller::install(const UpdateManifest::Release& release) {
    if (m_run.isRunning()) return;
    if (!release.isAutoInstallable()) {
        publish(Phase::failed(std::string(kUpdateUnsignedText)));
        return;
    }
    // Published before the worker starts; the entered hook below therefore skips downloading
    // phases.
    publish(Phase::downloading(0));
    BackgroundRun::Job<Phase> job;
    // The worker touches the installer only through the run's posts, which run on the main thread
    // while this installer lives.
    job.work = [this, publicKey = m_publicKey, http = m_http, environment = m_environment, afterStep = m_afterStep,
                release](const BackgroundRun::Context& context) {
        UpdateAttempt::Hooks hooks;
        hooks.entered = [this, context](const Phase& phase) {
            // The phase is captured by copy because the post runs later than this call.
            if (phase.kind != Phase::Kind::downloading) context.post([this, phase] { publish(phase); });
        };
        hooks.afterStep = afterStep;
        return UpdateAttempt(publicKey, http, environment, std::move(hooks)).run(release);
    };
    job.finished = [this](Phase phase) {
        const bool finished = phase.kind == Phase::Kind::finished;
        publish(std::move(phase));
        if (!finished) return;
        m_relaunchProgram = m_environment.installRoot + "/current/bin/quorvane";
        // With this installer as context, the timer is dropped if the installer is destroyed
        // during the delay.
        QTimer::singleShot(m_environment.quitDelay, this, [this] {
            // Recorded before the signal and the quit, since the value is read once the event loop
            // has ended.
            updateRequestedRelaunch() = m_relaunchProgram;
            emit relaunchRequested();
            if (m_requestQuit) {
                m_requestQuit();
            } else {
                QCoreApplication::quit();
            }
        });
    };
    job.failed = [this](const BackgroundRun::Failure& failure) { publish(Phase::failed(failure.message)); };
    m_run.start(std::move(job));
}

void UpdateInstaller::revealPreparedBundle() {
    // The payload is handed over as the bundle's location only in this phase.
    if (m_phase.kind != Phase::Kind::readyForManualInstall || !m_desktop) return;
    m_desktop->reveal(m_phase.payload);
}

} // namespace quorvane::app
