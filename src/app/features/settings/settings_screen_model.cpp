/*
 * Supplies the settings screen's wording, reads and writes its stored choices and carries out the
 * deletions of local data. A deletion passes from requestDeletion, which only records it as
 * pending, through the view's confirmation to perform, which runs it on the calling thread and
 * keeps the outcome as the status. The model holds no copy of the four settings: getters ask the
 * store each time, and the store's valueChanged signal is passed on as settingsChanged, whoever
 * wrote the value. Failures travel as exceptions up to performLocalDataDeletion, which turns them
 * into a status.
 */
#include "app/features/settings/settings_screen_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/background_run.h"
#include "app/services/bookmark_record.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/platform/remove_item.h"
#include "engine/scan/scan_kpis.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/error.h"
#include "engine/support/platform_error.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Backs the span handed out by allLocalDataDeletions, so it needs static storage. Nothing derives
// it from the enum: a new case has to be entered here, in localDataRows and in the switches over
// LocalDataDeletion.
constexpr std::array kSettingsDeletions = {LocalDataDeletion::scanHistory, LocalDataDeletion::cleanupJournals,
                                           LocalDataDeletion::providerKeys, LocalDataDeletion::folderBookmark};

// The German text is both key and fallback, so a text without an entry shows as written. Rewording
// a literal therefore also changes the key it is looked up by.
std::string settingsText(std::string_view text) { return QVStrings::text(text, text); }

// Returns the source text without looking it up; statusText does that when the line is shown.
const char* settingsSuccessMessage(LocalDataDeletion deletion) {
    switch (deletion) {
    case LocalDataDeletion::scanHistory:
        return "Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.";
    case LocalDataDeletion::cleanupJournals:
        return "Bereinigungsprotokolle gelöscht.";
    case LocalDataDeletion::providerKeys:
        return "Gespeicherte KI-Provider-Schlüssel gelöscht.";
    case LocalDataDeletion::folderBookmark:
        return "Gespeicherten Ordnerzugriff entfernt.";
    }
    return "";
}

// The journal folder goes as a whole; a link standing in its place is removed, never followed, and
// a file system mounted inside stops the removal there.
void settingsRemoveJournals(const std::string& path) {
    // lstat describes the link itself, so a link whose target is gone still counts as present and
    // is removed. stat would report ENOENT for it and leave it behind.
    struct stat facts {};
    if (path.empty() || ::lstat(path.c_str(), &facts) != 0) {
        // The empty path is tested again before errno, because lstat was not called for it and
        // errno may stem from an earlier call. A folder that does not exist counts as deleted; any
        // other error, such as a denied access, is thrown.
        if (path.empty() || errno == ENOENT) return;
        throw PlatformError("remove", path, errno);
    }
    platform::removeItem(path);
}

// The content-hash cache holds every hashed file's full path with its size and digest. It goes as
// files, journal companions included, so none of it stays behind in freed pages. A scan that has it
// open ends on the removed file; the next scan starts an empty cache.
void settingsRemoveHashCache(const std::string& path) {
    // Without this return the suffixes alone would be taken as file names, such as "-wal" in the
    // working directory.
    if (path.empty()) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        // A companion file exists only in some journal modes and states, so ENOENT is no failure.
        // The first other error ends the loop and leaves the remaining files in place.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw PlatformError("remove", file, errno);
    }
}

// Returns normally when there was nothing to delete and throws when a step failed. A null
// credential store or settings store counts as nothing to delete.
void settingsRunDeletion(LocalDataDeletion deletion, const LocalDataServices& services) {
    switch (deletion) {
    // The braces give the store a scope of its own; without them the later cases would jump past
    // its construction, which does not compile.
    case LocalDataDeletion::scanHistory: {
        // A store of its own, never the workspace's: SQLite's locking orders the two.
        const ScanSnapshotStore store(services.locations.scanDatabasePath);
        // The history goes first. If this throws, the hash cache is left untouched; if the cache
        // fails afterwards, the history is already gone although an error is reported.
        store.deleteAll();
        settingsRemoveHashCache(services.locations.contentHashCachePath);
        return;
    }
    case LocalDataDeletion::cleanupJournals:
        settingsRemoveJournals(services.locations.cleanupJournalDirectory);
        return;
    case LocalDataDeletion::providerKeys:
        if (!services.credentials) return;
        // The first failure ends the walk: later providers are not attempted.
        for (const AIProviderKind provider : allAIProviderKinds()) {
            if (requiresAPIKey(provider)) services.credentials->deleteAPIKey(provider);
        }
        return;
    case LocalDataDeletion::folderBookmark:
        // Erases the remembered bookmark only; nothing here ends a folder access the running app
        // already has.
        if (services.settings) services.settings->remove(SecurityScopedBookmarkStore::kActiveRootKey);
        return;
    }
}

// The cause is filled in here, so the message is finished text by the time it is stored, unlike
// the success messages.
SettingsStatus settingsFailure(const std::string& description) {
    return {QVStrings::format("settings.local_data.error", "Die lokalen Daten konnten nicht gelöscht werden: %@",
                              {description}),
            true};
}

} // namespace

// The view builds object names from these words, for example "deleteButton-scanHistory", so
// changing one renames widgets too. The empty result is reached only by a value outside the enum.
std::string_view toWire(LocalDataDeletion value) noexcept {
    switch (value) {
    case LocalDataDeletion::scanHistory:
        return "scanHistory";
    case LocalDataDeletion::cleanupJournals:
        return "cleanupJournals";
    case LocalDataDeletion::providerKeys:
        return "providerKeys";
    case LocalDataDeletion::folderBookmark:
        return "folderBookmark";
    }
    return {};
}

// The span points into a static array and stays valid for the whole run of the program.
std::span<const LocalDataDeletion> allLocalDataDeletions() noexcept { return kSettingsDeletions; }

// Each tag must be a word fromWire accepts: the view parses the tag as well as the stored value
// and compares the results to find the selected segment.
std::vector<AppearanceSegment> appearanceSegments() {
    return {{AppAppearance::system, "system", settingsText("System"), "circle.lefthalf.filled"},
            {AppAppearance::light, "light", settingsText("Hell"), "sun.max.fill"},
            {AppAppearance::dark, "dark", settingsText("Dunkel"), "moon.stars.fill"}};
}

// The order fixes the indices that selectedVerificationDepth returns, and the tags must match the
// words compared in verificationDepthDescription. The titles are looked up anew on each call.
std::vector<VerificationDepthOption> verificationDepthOptions() {
    return {{"none", settingsText("Nur Anzeige — keine Duplikatsuche")},
            {"auto", settingsText("Schnell — empfohlen")},
            {"exact", settingsText("Byte-genau — vollständige Tiefenprüfung")}};
}

// "none" returns early because the sentence about small files applies only when duplicates are
// searched for. A stored value such as "deep" gets the quick text here, while
// selectedVerificationDepth finds no option for it.
std::string verificationDepthDescription(std::string_view raw) {
    if (raw == "none") {
        return settingsText("Der Scan erfasst nur die Speicherbelegung für Treemap und KPIs — keine Duplikatsuche, "
                            "keine Ordnerbaum-Analyse, keine Bereinigungsvorschläge. Das ist der schnellste Modus "
                            "und liest keine Dateiinhalte.");
    }
    // Both depths share the minimum candidate size: the same sentence as the band's.
    const NumberLocale locale = NumberLocale::current();
    // The scanner words this sentence itself, so no size limit is written out in this file.
    const std::string smallFiles = NativeFileScanner::smallFilesSentence(locale);
    if (raw == "exact") {
        return settingsText("Jeder Duplikatkandidat wird schon während des Scans vollständig gelesen und byte-genau "
                            "verifiziert. Das dauert bei großen Beständen deutlich länger und lohnt sich vor allem "
                            "für einen belastbaren Bericht ohne Bereinigungsabsicht.") +
               " " + smallFiles;
    }
    // One constant serves as key and fallback, which keeps the two from drifting apart. Its
    // placeholder takes the analyzer's own limit, so the text follows when that constant changes.
    static constexpr const char* kQuick =
        "Dateien bis %@ werden vollständig geprüft, größere über Größe und mehrere Stichproben gruppiert — der Scan "
        "bleibt dadurch schnell. Vor jeder Bereinigung wird jede betroffene Datei zwingend byte-genau (SHA-256) "
        "geprüft; gelöscht wird nie ohne diesen Beweis.";
    // The locale that shaped the small-file sentence is used here too, so both sizes in the text
    // are written the same way.
    return QVStrings::format(kQuick, kQuick, {formatBytes(ExactDuplicateAnalyzer::fullHashLimitBytes, locale)},
                             locale) +
           " " + smallFiles;
}

std::string automaticUpdatesCaption(bool automatic) {
    return automatic ? settingsText("Geprüfte Updates werden im Hintergrund geladen und installiert; die App "
                                    "startet dabei neu.")
                     : settingsText("Neue Versionen werden nur angezeigt — installiert wird erst auf Klick.");
}

// Written out by hand in the order of kSettingsDeletions. The view creates one row with one button
// for each entry, and the entry's action decides what that button asks for.
std::vector<LocalDataRow> localDataRows() {
    return {
        {LocalDataDeletion::scanHistory, settingsText("Scan-Verlauf"),
         settingsText("Gespeicherte Strukturen, KPIs, Ergebnisse und Veränderungen zwischen Scans, dazu der "
                      "Prüfsummen-Zwischenspeicher mit den Pfaden geprüfter Dateien."),
         "Löschen"},
        {LocalDataDeletion::cleanupJournals, settingsText("Bereinigungsprotokolle"),
         settingsText("Wiederherstellungsinformationen zu bestätigten Bereinigungen."), "Löschen"},
        {LocalDataDeletion::providerKeys, settingsText("KI-Provider-Schlüssel"),
         settingsText("Im macOS-Schlüsselbund gespeicherte Zugangsdaten für OpenAI und Anthropic."), "Löschen"},
        {LocalDataDeletion::folderBookmark, settingsText("Gespeicherter Ordnerzugriff"),
         settingsText("Die dauerhafte macOS-Freigabe für den zuletzt ausgewählten Scan-Bereich."), "Vergessen"},
    };
}

// All four cases return a complete alert; the empty one after the switch is left for a value
// outside the enum.
LocalDataAlert localDataAlert(LocalDataDeletion deletion) {
    switch (deletion) {
    case LocalDataDeletion::scanHistory:
        return {settingsText("Gesamten Scan-Verlauf löschen?"),
                settingsText("Alle gespeicherten Scans, die Vergleiche zwischen ihnen und der "
                             "Prüfsummen-Zwischenspeicher werden entfernt. Die aktuelle Ansicht bleibt bis zum "
                             "nächsten App-Start im Arbeitsspeicher."),
                settingsText("Löschen")};
    case LocalDataDeletion::cleanupJournals:
        return {settingsText("Alle Bereinigungsprotokolle löschen?"),
                settingsText("Wiederherstellungsinformationen zu ausgeführten Bereinigungen werden entfernt. Dateien "
                             "im Papierkorb bleiben unverändert."),
                settingsText("Löschen")};
    case LocalDataDeletion::providerKeys:
        return {settingsText("Alle gespeicherten KI-Schlüssel löschen?"),
                settingsText("Die von Quorvane gespeicherten OpenAI- und Anthropic-Schlüssel werden aus dem "
                             "macOS-Schlüsselbund entfernt."),
                settingsText("Löschen")};
    case LocalDataDeletion::folderBookmark:
        return {
            settingsText("Dauerhaften Ordnerzugriff vergessen?"),
            settingsText("Nach dem nächsten Start fordert die App erneut zur Auswahl des Ordners oder Volumes auf."),
            settingsText("Vergessen")};
    }
    return {};
}

// Serves both kinds of message. A success message is a source text and finds its translation here;
// a failure is already filled in, and without an entry of its own it comes back unchanged.
std::string statusText(const SettingsStatus& status) { return settingsText(status.message); }

// Each kind but `other` returns inside the switch. That one breaks out to the last line, which
// shows the failure's own detail or, when it is empty, a general sentence.
std::string updateCheckFailureCause(const UpdateCheckFailure& failure) {
    switch (failure.kind) {
    case UpdateCheckFailure::Kind::transport: {
        // The common causes are named for the update server; any other stands in brackets, in the
        // transport's German words.
        using Cause = HttpError::Cause;
        // A cause not listed here falls through to the bracketed form below: the detail "X" gives
        // "Keine Verbindung zum Update-Server (X)." Because of the default branch, a newly added
        // cause lands there without a compiler warning.
        switch (failure.transportCause) {
        case Cause::unresolvedProxy:
            return settingsText("Der Proxy-Server wurde nicht gefunden.");
        case Cause::unresolvedHost:
            return settingsText("Der Update-Server wurde nicht gefunden. Besteht eine Internetverbindung?");
        case Cause::timedOut:
            return settingsText("Der Update-Server hat nicht rechtzeitig geantwortet.");
        case Cause::secureConnection:
            return settingsText("Die sichere Verbindung zum Update-Server ließ sich nicht herstellen.");
        case Cause::connectionLost:
            return settingsText("Die Verbindung zum Update-Server wurde unterbrochen.");
        case Cause::cannotConnect:
            return settingsText("Der Update-Server ist nicht erreichbar.");
        default:
            break;
        }
        return QVStrings::format("settings.update.no_connection", "Keine Verbindung zum Update-Server (%@).",
                                 {failure.detail});
    }
    case UpdateCheckFailure::Kind::responseTooLarge:
        return settingsText("Die Antwort des Update-Servers ist zu groß.");
    case UpdateCheckFailure::Kind::unexpectedStatus:
        // Only a positive status is named: 503 gives "… mit dem Status 503 geantwortet.", while 0
        // gets the general sentence below. std::to_string keeps digit grouping out of the number.
        if (failure.status > 0) {
            return QVStrings::format("settings.update.status", "Der Update-Server hat mit dem Status %@ geantwortet.",
                                     {std::to_string(failure.status)});
        }
        return settingsText("Der Update-Server hat eine unerwartete Antwort gesendet.");
    case UpdateCheckFailure::Kind::unreadableManifest:
        return settingsText("Die Update-Informationen des Servers sind unlesbar.");
    case UpdateCheckFailure::Kind::other:
        break;
    }
    // Our own failures come with their German description.
    return failure.detail.empty() ? settingsText("Unbekannter Fehler.") : failure.detail;
}

// Only the failed phase leaves the switch and reads `failure`; the other phases ignore it.
std::optional<UpdateCheckLine> updateCheckLine(UpdateCheckPhase phase,
                                               const std::optional<UpdateCheckFailure>& failure) {
    switch (phase) {
    case UpdateCheckPhase::running:
        return UpdateCheckLine{settingsText("Wird gesucht …"), "arrow.triangle.2.circlepath", false};
    case UpdateCheckPhase::upToDate:
        return UpdateCheckLine{settingsText("Quorvane ist aktuell."), "checkmark.circle.fill", false};
    case UpdateCheckPhase::updateAvailable:
        return std::nullopt;
    case UpdateCheckPhase::failed:
        break;
    }
    // A failed phase without a stored failure uses a default one, so an empty optional is never
    // dereferenced. The cause is a whole sentence set into another: "Die Suche nach Updates ist
    // fehlgeschlagen: Der Update-Server ist nicht erreichbar."
    const std::string cause = updateCheckFailureCause(failure.value_or(UpdateCheckFailure{}));
    return UpdateCheckLine{
        QVStrings::format("settings.update.failed", "Die Suche nach Updates ist fehlgeschlagen: %@", {cause}),
        "exclamationmark.triangle.fill", true};
}

// The success text is picked only after the deletion returned. Data that was already absent counts
// as success, so a missing journal folder still yields "Bereinigungsprotokolle gelöscht."
SettingsStatus performLocalDataDeletion(LocalDataDeletion deletion, const LocalDataServices& services) {
    try {
        settingsRunDeletion(deletion, services);
    } catch (const std::exception& error) {
        return settingsFailure(describe(error));
    }
    return {settingsSuccessMessage(deletion), false};
}

// `services.settings` must not be null: the connection and every getter and setter dereference it,
// although the deletions accept a null one. The body has to use m_services, since the parameter
// has been moved from.
SettingsScreenModel::SettingsScreenModel(LocalDataServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // The store is shared and can outlive this model. Passing `this` as context ends the
    // connection together with the model.
    connect(m_services.settings.get(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        const std::string name = key.toStdString();
        // Other keys in the same store, such as the folder bookmark, do not refresh the screen. A
        // new setting shown here has to be added to this list, or outside changes to it go
        // unnoticed.
        if (name == kAppearanceModeKey || name == kVerificationDepthKey || name == kAutomaticUpdatesKey ||
            name == kIncludeColdDataKey) {
            emit settingsChanged();
        }
    });
}

// Hands out whatever text is stored, known or not; selectedAppearance does the checking.
std::string SettingsScreenModel::appearanceRawValue() const {
    return m_services.settings->text(kAppearanceModeKey).value_or("system");
}

// No signal is emitted here. The change comes back through the store's valueChanged and the
// connection made in the constructor, and the other setters work the same way.
void SettingsScreenModel::setAppearanceRawValue(const std::string& raw) {
    m_services.settings->setText(kAppearanceModeKey, raw);
}

// A stored word fromWire rejects gives no selection, so the picker shows no segment as chosen
// instead of pretending it is "system".
std::optional<AppAppearance> SettingsScreenModel::selectedAppearance() const {
    AppAppearance appearance{};
    if (!fromWire(appearanceRawValue(), appearance)) return std::nullopt;
    return appearance;
}

// An absent setting reads as "auto", the tag of the second option, so selectedVerificationDepth
// returns index 1 for a fresh store.
std::string SettingsScreenModel::verificationDepthRawValue() const {
    return m_services.settings->text(kVerificationDepthKey).value_or("auto");
}

void SettingsScreenModel::setVerificationDepthRawValue(const std::string& raw) {
    m_services.settings->setText(kVerificationDepthKey, raw);
}

// Compares tags exactly: "exact" gives 2, "Exact" gives none. Callers must handle the empty
// result.
std::optional<std::size_t> SettingsScreenModel::selectedVerificationDepth() const {
    const std::string raw = verificationDepthRawValue();
    const auto options = verificationDepthOptions();
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].tag == raw) return index;
    }
    return std::nullopt;
}

std::string SettingsScreenModel::verificationDepthDescription() const {
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    return app::verificationDepthDescription(verificationDepthRawValue());
}

// An absent setting counts as off, so automatic installation takes an explicit choice.
bool SettingsScreenModel::automaticUpdates() const {
    return m_services.settings->flag(kAutomaticUpdatesKey).value_or(false);
}

void SettingsScreenModel::setAutomaticUpdates(bool on) { m_services.settings->setFlag(kAutomaticUpdatesKey, on); }

bool SettingsScreenModel::includesColdDataRecommendations() const {
    return m_services.settings->flag(kIncludeColdDataKey).value_or(false);
}

void SettingsScreenModel::setIncludesColdDataRecommendations(bool on) {
    m_services.settings->setFlag(kIncludeColdDataKey, on);
}

void SettingsScreenModel::requestDeletion(LocalDataDeletion deletion) {
    setStatus(std::nullopt);
    // Set before the signal, because the connected slot reads pendingDeletion() while the signal
    // is being delivered.
    m_pending = deletion;
    emit pendingDeletionChanged();
}

// Calling this with nothing pending does nothing and emits nothing, so it can follow any way of
// closing the confirmation.
void SettingsScreenModel::dismissPendingDeletion() {
    if (!m_pending) return;
    m_pending.reset();
    emit pendingDeletionChanged();
}

// Takes the deletion as an argument and neither reads nor clears m_pending. It therefore does not
// matter whether the confirmation reports its closing before or after this runs.
void SettingsScreenModel::perform(LocalDataDeletion deletion) {
    setStatus(performLocalDataDeletion(deletion, m_services));
}

// Emits even when the new status equals the old one, so repeating a deletion with the same outcome
// refreshes the line again.
void SettingsScreenModel::setStatus(std::optional<SettingsStatus> status) {
    m_status = std::move(status);
    emit statusChanged();
}

} // namespace quorvane::app
