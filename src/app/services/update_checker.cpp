/*
 * Asks the update feed for the latest release and keeps the offer shown to the user. A check
 * passes the interval gate, fetches on a background run, and hands its result to callbacks that
 * update the offer and emit signals. The settings store carries state between launches: the last
 * successful check, the dismissed version and the last launched version. The number of checks in
 * flight is raised once per check and lowered once in finishCheck, whichever way the check ends.
 */
#include "app/services/update_checker.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include "app/core/background_run.h"
#include "app/core/launch_mode.h"
#include "engine/update/update_feed_client.h"
#include "engine/update/version_compare.h"

namespace quorvane::app {

namespace {

// Passes the feed's request on and keeps what the feed client hands on only as text: the
// transport's own failure and the status of the answer. One per check, on its worker.
class ObservedHttpClient final : public HttpClient {
public:
    // Keeps only a reference, so the inner client must outlive it; the fetch job holds a shared
    // pointer for that long.
    explicit ObservedHttpClient(const HttpClient& inner) : m_inner(inner) {}

    HttpResponse send(const HttpRequest& request) const override {
        try {
            HttpResponse response = m_inner.send(request);
            m_status = response.status;
            return response;
        } catch (const HttpError& error) {
            // The failure is noted and rethrown, so the feed client still handles it in its own
            // way.
            m_transportFailure = error;
            throw;
        }
    }

    const std::optional<HttpError>& transportFailure() const noexcept { return m_transportFailure; }
    int status() const noexcept { return m_status; }

private:
    const HttpClient& m_inner;
    // Mutable because send() is const in the interface, yet has to record what it saw.
    mutable std::optional<HttpError> m_transportFailure;
    mutable int m_status = 0;
};

UpdateCheckFailure updateCheckFailureOf(const UpdateFeedError& error, const ObservedHttpClient& http) {
    // Checked first: when sending failed there was no answer, and the status would still be 0.
    if (const auto& transport = http.transportFailure()) {
        logLibraryDetail(*transport);
        const bool tooLarge = transport->kind() == HttpError::Kind::responseTooLarge;
        return {tooLarge ? UpdateCheckFailure::Kind::responseTooLarge : UpdateCheckFailure::Kind::transport,
                transport->description(), 0, transport->cause()};
    }
    if (error.kind() == UpdateFeedError::Kind::unexpectedResponse) {
        return {UpdateCheckFailure::Kind::unexpectedStatus, {}, http.status()};
    }
    return {UpdateCheckFailure::Kind::unreadableManifest, error.message()};
}

} // namespace

std::string updateFeedBaseURL() {
    // A variable that is set but empty counts as unset.
    if (const char* override = std::getenv("QUORVANE_UPDATE_FEED"); override && *override) return override;
    return std::string(kUpdateFeedBaseURL);
}

// Without a given version or clock, the application's own version and the current time are used.
UpdateChecker::UpdateChecker(std::string baseURL, std::shared_ptr<const HttpClient> http,
                             std::shared_ptr<SettingsStore> settings, std::optional<std::string> runningVersion,
                             Clock clock, QObject* parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_http(std::move(http)), m_settings(std::move(settings)),
      m_runningVersion(runningVersion ? std::move(*runningVersion) : applicationVersion()),
      m_clock(clock ? std::move(clock) : Clock(&Timestamp::now)) {}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::checkForUpdates(bool force) {
    // Ended runs are dropped at the next check, not from inside their own callbacks.
    m_runs.remove_if([](const BackgroundRun& run) { return !run.isRunning(); });
    ++m_checksInFlight;
    if (!force) {
        const auto stored = m_settings->text(kLastCheckKey);
        // A missing or unreadable date gives none, so the check goes ahead.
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
    using Fetched = std::variant<UpdateManifest::Release, UpdateCheckFailure>;
    BackgroundRun::Job<Fetched> job;
    // Captures copies rather than this, so the worker touches no member of the checker.
    job.work = [baseURL = m_baseURL, http = m_http](const BackgroundRun::Context&) -> Fetched {
        const ObservedHttpClient observed(*http);
        try {
            return UpdateFeedClient(baseURL, observed).latestRelease().latest;
        } catch (const UpdateFeedError& error) {
            return updateCheckFailureOf(error, observed);
        }
    };
    // Any failure (transport, status, body) leaves the offer and the last check as they were.
    job.finished = [this](Fetched fetched) {
        if (const auto* latest = std::get_if<UpdateManifest::Release>(&fetched)) {
            applyFetched(*latest);
            emit checkSucceeded();
        } else {
            emit checkFailed(std::get<UpdateCheckFailure>(fetched));
        }
        finishCheck();
    };
    job.failed = [this](const BackgroundRun::Failure& failure) {
        emit checkFailed({UpdateCheckFailure::Kind::other, failure.message});
        finishCheck();
    };
    m_runs.emplace_back(this).start(std::move(job));
}

void UpdateChecker::applyFetched(const UpdateManifest::Release& latest) {
    // Written only after a successful fetch, so a failed check does not start the waiting
    // interval.
    if (const auto now = iso8601String(clampedToISO8601Range(m_clock()))) m_settings->setText(kLastCheckKey, *now);
    if (VersionCompare::isNewer(latest.version, m_runningVersion)) {
        setAvailableUpdate(latest);
    } else {
        // An equal or older release withdraws an earlier offer.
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
    // Only the exact version counts: after dismissing 1.4, an offer of 1.5 is not yet dismissed.
    return seen && *seen == m_availableUpdate->version;
}

void UpdateChecker::dismissUpdate() {
    // Stored before the offer is cleared, since the version is read from it.
    if (m_availableUpdate) m_settings->setText(kLastSeenVersionKey, m_availableUpdate->version);
    setAvailableUpdate(std::nullopt);
}

std::optional<std::string> UpdateChecker::consumePendingWhatsNew() {
    // Read before it is overwritten on the next line; otherwise every launch would look like an
    // unchanged version.
    const auto previous = m_settings->text(kLastLaunchedVersionKey);
    m_settings->setText(kLastLaunchedVersionKey, m_runningVersion);
    // Nothing is shown on a first launch or when the version is unchanged.
    if (!previous || *previous == m_runningVersion) return std::nullopt;
    const auto pending = m_settings->text(kPendingWhatsNewKey);
    // A note for another version stays stored. Going from 1.3 to 1.4 with "1.4" pending returns
    // "1.4" and removes the note.
    if (!pending || *pending != m_runningVersion) return std::nullopt;
    m_settings->remove(kPendingWhatsNewKey);
    return m_runningVersion;
}

} // namespace quorvane::app
