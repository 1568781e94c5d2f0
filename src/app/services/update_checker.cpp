#include "app/services/update_checker.h"

#include <cstdlib>
#include <utility>

#include "app/core/launch_mode.h"
#include "engine/update/update_feed_client.h"
#include "engine/update/version_compare.h"

namespace quorvane::app {

std::string updateFeedBaseURL() {
    if (const char* override = std::getenv("QUORVANE_UPDATE_FEED"); override && *override) return override;
    return std::string(kUpdateFeedBaseURL);
}

UpdateChecker::UpdateChecker(std::string baseURL, std::shared_ptr<const HttpClient> http,
                             std::shared_ptr<SettingsStore> settings, std::optional<std::string> runningVersion,
                             Clock clock, QObject* parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_http(std::move(http)), m_settings(std::move(settings)),
      m_runningVersion(runningVersion ? std::move(*runningVersion) : applicationVersion()),
      m_clock(clock ? std::move(clock) : Clock(&Timestamp::now)) {}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::checkForUpdates(bool force) {
    m_runs.remove_if([](const BackgroundRun& run) { return !run.isRunning(); });
    ++m_checksInFlight;
    if (!force) {
        const auto stored = m_settings->text(kLastCheckKey);
        const auto lastCheck = stored ? parseISO8601(*stored) : std::nullopt;
        // A date in the future gives a negative age and so also waits.
        if (lastCheck && m_clock().secondsSince1970 - lastCheck->secondsSince1970 < kCheckIntervalSeconds) {
            finishCheck();
            return;
        }
    }
    if (!m_http) {
        finishCheck();
        return;
    }
    BackgroundRun::Job<UpdateManifest::Release> job;
    job.work = [baseURL = m_baseURL, http = m_http](const BackgroundRun::Context&) {
        return UpdateFeedClient(baseURL, *http).latestRelease().latest;
    };
    job.finished = [this](UpdateManifest::Release latest) {
        applyFetched(latest);
        finishCheck();
    };
    // Any failure (transport, status, body) leaves the offer and the last check as they were.
    job.failed = [this](const BackgroundRun::Failure&) { finishCheck(); };
    m_runs.emplace_back(this).start(std::move(job));
}

void UpdateChecker::applyFetched(const UpdateManifest::Release& latest) {
    if (const auto now = iso8601String(clampedToISO8601Range(m_clock()))) m_settings->setText(kLastCheckKey, *now);
    if (VersionCompare::isNewer(latest.version, m_runningVersion)) {
        setAvailableUpdate(latest);
    } else {
        setAvailableUpdate(std::nullopt);
    }
}

void UpdateChecker::finishCheck() {
    --m_checksInFlight;
    emit checkFinished();
}

void UpdateChecker::setAvailableUpdate(std::optional<UpdateManifest::Release> release) {
    m_availableUpdate = std::move(release);
    emit availableUpdateChanged();
}

bool UpdateChecker::isUpdateAlreadyDismissed() const {
    if (!m_availableUpdate) return false;
    const auto seen = m_settings->text(kLastSeenVersionKey);
    return seen && *seen == m_availableUpdate->version;
}

void UpdateChecker::dismissUpdate() {
    if (m_availableUpdate) m_settings->setText(kLastSeenVersionKey, m_availableUpdate->version);
    setAvailableUpdate(std::nullopt);
}

std::optional<std::string> UpdateChecker::consumePendingWhatsNew() {
    const auto previous = m_settings->text(kLastLaunchedVersionKey);
    m_settings->setText(kLastLaunchedVersionKey, m_runningVersion);
    if (!previous || *previous == m_runningVersion) return std::nullopt;
    const auto pending = m_settings->text(kPendingWhatsNewKey);
    if (!pending || *pending != m_runningVersion) return std::nullopt;
    m_settings->remove(kPendingWhatsNewKey);
    return m_runningVersion;
}

} // namespace quorvane::app
