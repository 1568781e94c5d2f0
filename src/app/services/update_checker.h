#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "app/core/background_run.h"
#include "app/services/settings_store.h"
#include "engine/net/http_client.h"
#include "engine/support/timestamp.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

// The maker's update feed; "updates.json" lies under it.
inline constexpr std::string_view kUpdateFeedBaseURL = "https://updates.quorvane.app/";
// The feed both checkers use: QUORVANE_UPDATE_FEED when set and not empty (staging, manual checks),
// else kUpdateFeedBaseURL.
std::string updateFeedBaseURL();

// Why a check brought no manifest home. `detail` is the transport's or the reader's own text
// (untranslated; empty for a status answer), for a screen that explains the failure in its words.
struct UpdateCheckFailure {
    enum class Kind {
        transport,          // no answer: no connection, no name, a time-out, TLS
        responseTooLarge,   // an answer above the size a manifest may have
        unexpectedStatus,   // an answer other than 200; `status` holds it
        unreadableManifest, // a 200 whose body is no manifest
        other,              // anything else that stopped the check
    };

    Kind kind = Kind::other;
    // The German description of what failed (the transport's cause, the manifest's fault, …).
    std::string detail{};
    int status = 0;
    // For a transport failure: what stopped the transfer.
    HttpError::Cause transportCause = HttpError::Cause::other;

    bool operator==(const UpdateCheckFailure&) const = default;
};

// Owner of the self-update check: asks the feed at most once a day unless forced, offers the feed's
// latest release while it is newer than the running version, remembers the dismissed version and
// says once per automatic update whether the what's-new sheet is due. It downloads nothing.
// Main thread only; the fetch runs on a worker and its outcome is applied back here.
class UpdateChecker final : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Timestamp()>;

    // ISO-8601 UTC text of the last successful fetch; other text counts as absent.
    static constexpr const char* kLastCheckKey = "update.lastCheck";
    static constexpr const char* kLastSeenVersionKey = "update.lastSeenVersion";
    static constexpr const char* kLastLaunchedVersionKey = "update.lastLaunchedVersion";
    static constexpr const char* kPendingWhatsNewKey = "update.pendingWhatsNew";
    // Unforced checks wait this long after the last successful one.
    static constexpr double kCheckIntervalSeconds = 86'400;

    // `runningVersion` defaults to applicationVersion(); `clock` to the wall clock.
    UpdateChecker(std::string baseURL, std::shared_ptr<const HttpClient> http, std::shared_ptr<SettingsStore> settings,
                  std::optional<std::string> runningVersion = std::nullopt, Clock clock = {},
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    // One check. Throttled (unforced, less than a day after the last success, or a stored date in
    // the future) it changes nothing; otherwise the feed is fetched on a worker. A failed fetch
    // changes nothing; a successful one stores the time and offers or withdraws the release.
    // Overlapping checks each run to their end. checkFinished() follows every check, also a throttled one
    // (then before this returns); a check that fetched is first reported by checkSucceeded() or
    // checkFailed().
    void checkForUpdates(bool force);
    // Checks started and not yet finished.
    int checksInFlight() const noexcept { return m_checksInFlight; }

    const std::optional<UpdateManifest::Release>& availableUpdate() const noexcept { return m_availableUpdate; }
    // The offered release is the one the user dismissed (same version text).
    bool isUpdateAlreadyDismissed() const;
    // Remembers the offered version as dismissed (only when one is offered) and withdraws the offer.
    void dismissUpdate();
    // Once per launch: the running version when this is the first launch after an automatic update to
    // exactly it (the marker is then removed), else nothing. Always records the running version.
    std::optional<std::string> consumePendingWhatsNew();

    const std::string& runningVersion() const noexcept { return m_runningVersion; }
    const std::string& baseURL() const noexcept { return m_baseURL; }

    // For previews and tests: offers a release as a successful check would.
    void setAvailableUpdate(std::optional<UpdateManifest::Release> release);

signals:
    void availableUpdateChanged();
    // A fetch brought a manifest; the offer is already updated.
    void checkSucceeded();
    // A fetch brought none; the offer and the last check stay as they were.
    void checkFailed(const quorvane::app::UpdateCheckFailure& failure);
    void checkFinished();

private:
    void applyFetched(const UpdateManifest::Release& latest);
    void finishCheck();

    std::string m_baseURL;
    std::shared_ptr<const HttpClient> m_http;
    std::shared_ptr<SettingsStore> m_settings;
    std::string m_runningVersion;
    Clock m_clock;
    std::optional<UpdateManifest::Release> m_availableUpdate;
    int m_checksInFlight = 0;
    // One run per check, so overlapping checks do not supersede each other; ended ones are dropped
    // when the next check starts.
    std::list<BackgroundRun> m_runs;
};

} // namespace quorvane::app
