#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app/design/app_appearance.h"
#include "app/services/app_data_locations.h"
#include "app/services/credential_store.h"
#include "app/services/settings_store.h"
#include "app/services/update_checker.h"

namespace quorvane::app {

// The local data the settings screen can delete, each after a confirmation.
enum class LocalDataDeletion { scanHistory, cleanupJournals, providerKeys, folderBookmark };

// The raw value: the case's name.
std::string_view toWire(LocalDataDeletion value) noexcept;
std::span<const LocalDataDeletion> allLocalDataDeletions() noexcept;

// One segment of the colour-scheme picker.
struct AppearanceSegment {
    AppAppearance appearance;
    std::string tag; // the raw value written under "appearanceMode"
    std::string title;
    std::string symbol;
};

// One option of the verification-depth picker.
struct VerificationDepthOption {
    std::string tag; // the raw value written under "scan.verificationDepth"
    std::string title;
};

// One row of the local-data section. The button's word is shown as it stands.
struct LocalDataRow {
    LocalDataDeletion action;
    std::string title;
    std::string detail;
    std::string buttonWord;
};

// The confirmation asked for before a deletion; every text looked up.
struct LocalDataAlert {
    std::string title;
    std::string message;
    std::string primaryButton;
};

// The outcome of the last deletion. `message` is stored as given and looked up when shown.
struct SettingsStatus {
    std::string message;
    bool isError = false;
    bool operator==(const SettingsStatus&) const = default;
};

// Where the last update check started from this screen stands.
enum class UpdateCheckPhase { running, upToDate, updateAvailable, failed };

// The line under "Nach Updates suchen": its text as shown, its symbol and whether it reports a failure.
struct UpdateCheckLine {
    std::string text;
    std::string symbol;
    bool isError = false;
    bool operator==(const UpdateCheckLine&) const = default;
};

// Why a check failed, in the user's words: the transport's own text stands only in brackets beside
// a cause this screen does not know.
std::string updateCheckFailureCause(const UpdateCheckFailure& failure);
// "Wird gesucht …", "Quorvane ist aktuell." or "Die Suche nach Updates ist fehlgeschlagen: " with the
// cause; none while a newer release is offered, which its own row names.
std::optional<UpdateCheckLine> updateCheckLine(UpdateCheckPhase phase,
                                               const std::optional<UpdateCheckFailure>& failure = std::nullopt);

// What the deletions act on: the history database and the content-hash cache beside it, the journal
// folder in the data folder, the credential store, and the settings holding the remembered scan
// root's bookmark.
struct LocalDataServices {
    AppDataLocations locations;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<SettingsStore> settings;
};

// The segments, in case order: System, Hell, Dunkel.
std::vector<AppearanceSegment> appearanceSegments();
// The depth options: "none", "auto", "exact".
std::vector<VerificationDepthOption> verificationDepthOptions();
// The description under the depth picker, by exact comparison: "none" and "exact" have their own,
// every other value ("auto" included) gets the quick one.
std::string verificationDepthDescription(std::string_view raw);
// The caption under "Updates automatisch installieren".
std::string automaticUpdatesCaption(bool automatic);
// The four rows, in deletion order.
std::vector<LocalDataRow> localDataRows();
LocalDataAlert localDataAlert(LocalDataDeletion deletion);
// The status line's text: the stored message looked up with itself as fallback.
std::string statusText(const SettingsStatus& status);

// Carries out one confirmed deletion now and reports it; never throws. What a failing deletion did
// before it failed stays done.
SettingsStatus performLocalDataDeletion(LocalDataDeletion deletion, const LocalDataServices& services);

// The settings screen's state: four settings read through the store (defaults while absent, never
// written by reading; a change writes at once), the deletion awaiting confirmation and the status
// line. It never talks to the workspace: the main window keeps what it holds until the next start.
class SettingsScreenModel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kVerificationDepthKey = "scan.verificationDepth";
    static constexpr const char* kAutomaticUpdatesKey = "update.automatic";
    static constexpr const char* kIncludeColdDataKey = "recommendations.includeColdData";

    SettingsScreenModel(LocalDataServices services, QObject* parent = nullptr);

    std::string appearanceRawValue() const;
    void setAppearanceRawValue(const std::string& raw);
    // The segment selected: only for an exact raw value.
    std::optional<AppAppearance> selectedAppearance() const;

    std::string verificationDepthRawValue() const;
    void setVerificationDepthRawValue(const std::string& raw);
    // The index into verificationDepthOptions() of the stored value; none for another value.
    std::optional<std::size_t> selectedVerificationDepth() const;
    std::string verificationDepthDescription() const;

    bool automaticUpdates() const;
    void setAutomaticUpdates(bool on);
    bool includesColdDataRecommendations() const;
    void setIncludesColdDataRecommendations(bool on);

    // A row's button: clears the status line, then asks for confirmation of `deletion`.
    void requestDeletion(LocalDataDeletion deletion);
    const std::optional<LocalDataDeletion>& pendingDeletion() const noexcept { return m_pending; }
    // The confirmation went away, however it was closed.
    void dismissPendingDeletion();
    // Runs the deletion and shows its outcome in the status line.
    void perform(LocalDataDeletion deletion);

    const std::optional<SettingsStatus>& status() const noexcept { return m_status; }

signals:
    // One of the four settings changed, here or anywhere else.
    void settingsChanged();
    void pendingDeletionChanged();
    void statusChanged();

private:
    void setStatus(std::optional<SettingsStatus> status);

    LocalDataServices m_services;
    std::optional<LocalDataDeletion> m_pending;
    std::optional<SettingsStatus> m_status;
};

} // namespace quorvane::app
