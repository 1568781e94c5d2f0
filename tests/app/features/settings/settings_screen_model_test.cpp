/*
 * Tests the settings screen model, the update check's result line and the deletion of locally
 * stored data. The screen tests put values into an in-memory settings store, build a model over it
 * and check what the model shows, writes and signals. The deletion tests prepare real files,
 * databases or keys in a temporary tree, run performLocalDataDeletion for one kind of data, and
 * compare both the returned status and what is left behind. The fixture's services share their
 * stores with the test, so effects are read from the stores themselves. Expected texts are German
 * because the source strings double as lookup keys, and two tests install a string table over
 * them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "app/features/settings/settings_screen_model.h"
#include "app/services/bookmark_record.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"
#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/text/qv_strings.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;

// Records every deletion asked for; fails the ones of `failing` with a keychain error.
class RecordingCredentialStore final : public CredentialStore {
public:
    // An unknown provider yields nullopt and not an empty string.
    std::optional<std::string> apiKey(AIProviderKind provider) override {
        const auto found = keys.find(provider);
        return found == keys.end() ? std::nullopt : std::optional(found->second);
    }
    void saveAPIKey(const std::string& key, AIProviderKind provider) override { keys[provider] = key; }
    void deleteAPIKey(AIProviderKind provider) override {
        // Recorded before the failure is raised, so `deleted` lists attempts, not successes. A
        // failing provider appears in it while its key stays in `keys`.
        deleted.push_back(provider);
        if (failing == provider) throw KeychainError::status(-25308, "Zugriff verweigert");
        // Erasing a provider without a key does nothing, so deleting an absent key counts as a
        // success here.
        keys.erase(provider);
    }

    // Open to the tests, which seed keys directly, without going through saveAPIKey.
    std::map<AIProviderKind, std::string> keys;
    std::vector<AIProviderKind> deleted;
    // Left empty, it equals no provider, so no deletion fails.
    std::optional<AIProviderKind> failing;
};

// A screen over memory settings, a recording credential store and a data folder in a temporary tree.
struct SettingsFixture {
    // First member and therefore destroyed last: the folder outlives both stores.
    quorvane::test::TempTree tree;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingCredentialStore> credentials = std::make_shared<RecordingCredentialStore>();

    // Names the folder without making it. Tests can thus tell whether an action created it.
    std::string dataFolder() const { return tree.path("data"); }
    // Each call returns new path strings but the same two store pointers, so a model or a deletion
    // acts on the very objects the test inspects afterwards.
    LocalDataServices services() const {
        return {AppDataLocations{dataFolder() + "/scan-index.sqlite", dataFolder() + "/content-hashes.sqlite",
                                 dataFolder(), dataFolder() + "/Cleanup Journals"},
                credentials, settings};
    }
    // Builds a new model over the shared stores. Tests for stored values write them first and then
    // call this, which covers the initial read and not the change signal.
    std::unique_ptr<SettingsScreenModel> make() const { return std::make_unique<SettingsScreenModel>(services()); }
};

ScanSnapshot storedScan(const std::string& id) {
    // An empty snapshot with a fixed time. The id is the part that matters, as scans saved under
    // different ids are counted separately.
    ScanSnapshot snapshot = ScanSnapshot::empty(Timestamp{1'700'000'000.0});
    snapshot.scanID = id;
    snapshot.rootPath = "/data/" + id;
    return snapshot;
}

TEST(SettingsScreenModel, FirstOpeningShowsTheDefaultsAndWritesNothing) {
    SettingsFixture fixture;
    auto model = fixture.make();
    EXPECT_EQ(model->appearanceRawValue(), "system");
    EXPECT_EQ(model->selectedAppearance(), AppAppearance::system);
    EXPECT_EQ(model->verificationDepthRawValue(), "auto");
    // The selection is an optional index into the options, so it is checked fatally before it is
    // used as a subscript.
    ASSERT_TRUE(model->selectedVerificationDepth());
    EXPECT_EQ(verificationDepthOptions()[*model->selectedVerificationDepth()].title, "Schnell — empfohlen");
    EXPECT_FALSE(model->automaticUpdates());
    EXPECT_FALSE(model->includesColdDataRecommendations());
    EXPECT_EQ(automaticUpdatesCaption(model->automaticUpdates()),
              "Neue Versionen werden nur angezeigt — installiert wird erst auf Klick.");
    EXPECT_FALSE(model->status());
    EXPECT_FALSE(model->pendingDeletion());
    // Defaults are shown without being stored. A write here would turn a default into a saved
    // choice just by opening the screen.
    EXPECT_TRUE(fixture.settings->writes().empty());
}

TEST(SettingsScreenModel, EachChangeWritesItsKeyAtOnce) {
    SettingsFixture fixture;
    auto model = fixture.make();
    model->setAppearanceRawValue("dark");
    model->setVerificationDepthRawValue("exact");
    model->setAutomaticUpdates(true);
    model->setIncludesColdDataRecommendations(true);
    using Write = MemorySettingsStore::Write;
    // The comparison covers keys, values, order and number of writes, so a setter that wrote twice
    // or touched a second key would fail. Switches are stored as the text "true".
    EXPECT_EQ(fixture.settings->writes(), (std::vector<Write>{{"appearanceMode", "dark"},
                                                              {"scan.verificationDepth", "exact"},
                                                              {"update.automatic", "true"},
                                                              {"recommendations.includeColdData", "true"}}));
    EXPECT_TRUE(model->automaticUpdates());
    EXPECT_EQ(automaticUpdatesCaption(true),
              "Geprüfte Updates werden im Hintergrund geladen und installiert; die App startet dabei neu.");
}

TEST(SettingsScreenModel, DepthSelectionAndDescriptionByExactValue) {
    // The description of the default depth is the reference: stored values that match no option
    // fall back to it, and the other two depths must differ from it.
    const std::string quick = verificationDepthDescription("auto");
    struct Case {
        std::string stored;
        // Empty when no option may appear selected for the stored value.
        std::optional<std::string> option;
        std::string descriptionStart;
    };
    // The match is exact. "Exact" differs from "exact" by its capital alone and selects nothing,
    // just like "quick" and the empty text, yet each of the three still gets the default
    // description instead of a blank one.
    const std::vector<Case> cases = {
        {"none", "Nur Anzeige — keine Duplikatsuche", "Der Scan erfasst nur die Speicherbelegung"},
        {"auto", "Schnell — empfohlen", "Dateien bis 524 KB werden vollständig geprüft"},
        {"exact", "Byte-genau — vollständige Tiefenprüfung", "Jeder Duplikatkandidat wird"},
        {"quick", std::nullopt, "Dateien bis 524 KB werden vollständig geprüft"},
        {"", std::nullopt, "Dateien bis 524 KB werden vollständig geprüft"},
        {"Exact", std::nullopt, "Dateien bis 524 KB werden vollständig geprüft"},
    };
    for (const Case& c : cases) {
        SettingsFixture fixture;
        // Stored before the model is made, in a new fixture for each case, so no value carries
        // over to the next.
        fixture.settings->setText("scan.verificationDepth", c.stored);
        auto model = fixture.make();
        const auto selected = model->selectedVerificationDepth();
        EXPECT_EQ(selected ? std::optional(verificationDepthOptions()[*selected].title) : std::nullopt, c.option)
            << c.stored;
        // rfind with position 0 can match at the very start only, which makes this a prefix test.
        EXPECT_EQ(model->verificationDepthDescription().rfind(c.descriptionStart, 0), 0u) << c.stored;
    }
    EXPECT_NE(verificationDepthDescription("none"), quick);
    EXPECT_NE(verificationDepthDescription("exact"), quick);
}

TEST(SettingsScreenModel, AppearanceSegmentOnlyForAnExactRawValue) {
    const auto segments = appearanceSegments();
    // Fatal, since the segments are indexed right after.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].title, "System");
    EXPECT_EQ(segments[0].symbol, "circle.lefthalf.filled");
    EXPECT_EQ(segments[1].title, "Hell");
    EXPECT_EQ(segments[1].symbol, "sun.max.fill");
    EXPECT_EQ(segments[2].title, "Dunkel");
    EXPECT_EQ(segments[2].symbol, "moon.stars.fill");
    // A stored value that matches no raw value leaves the control without a selected segment,
    // unlike a store with no value, which shows "system" in the first test.
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::string, std::optional<AppAppearance>>>{{"dark", AppAppearance::dark},
                                                                           {"light", AppAppearance::light},
                                                                           {"Dark", std::nullopt},
                                                                           {"", std::nullopt}}) {
        SettingsFixture fixture;
        fixture.settings->setText("appearanceMode", stored);
        EXPECT_EQ(fixture.make()->selectedAppearance(), expected) << stored;
    }
}

TEST(SettingsScreenModel, AWriteElsewhereShowsAtOnce) {
    SettingsFixture fixture;
    auto model = fixture.make();
    // Attached after the model was made, so it counts only the signals caused by the writes below.
    QSignalSpy changed(model.get(), &SettingsScreenModel::settingsChanged);
    // The header bar's appearance menu writes the same key.
    fixture.settings->setText("appearanceMode", "dark");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->selectedAppearance(), AppAppearance::dark);
    // A key this screen does not show must not raise the signal, so the count stays at 1.
    fixture.settings->setText("ai.model", "x");
    EXPECT_EQ(changed.count(), 1);
}

TEST(SettingsScreenModel, RowsAndAlertsInOrder) {
    const auto rows = localDataRows();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> wires, words;
    for (const LocalDataRow& row : rows) {
        // Uses the stable wire names for the order check, which keeps it independent of the
        // translated titles.
        wires.emplace_back(toWire(row.action));
        words.push_back(row.buttonWord);
    }
    EXPECT_EQ(wires, (std::vector<std::string>{"scanHistory", "cleanupJournals", "providerKeys", "folderBookmark"}));
    EXPECT_EQ(words, (std::vector<std::string>{"Löschen", "Löschen", "Löschen", "Vergessen"}));
    EXPECT_EQ(rows[0].title, "Scan-Verlauf");
    // The bookmark is forgotten, not deleted, and its alert button repeats the word of its row
    // button.
    EXPECT_EQ(localDataAlert(LocalDataDeletion::folderBookmark).title, "Dauerhaften Ordnerzugriff vergessen?");
    EXPECT_EQ(localDataAlert(LocalDataDeletion::folderBookmark).primaryButton, "Vergessen");
    EXPECT_EQ(localDataAlert(LocalDataDeletion::scanHistory).primaryButton, "Löschen");
    // The history's row and alert name what goes with it, in words the user knows.
    const std::string historyAlert = localDataAlert(LocalDataDeletion::scanHistory).message;
    EXPECT_NE(historyAlert.find("Prüfsummen-Zwischenspeicher"), std::string::npos) << historyAlert;
    // Equality with npos asserts that the word is absent, the opposite of the check above it.
    EXPECT_EQ(historyAlert.find("MCP"), std::string::npos) << historyAlert;
    EXPECT_NE(rows[0].detail.find("Prüfsummen-Zwischenspeicher"), std::string::npos) << rows[0].detail;
}

TEST(SettingsScreenModel, TheShippedTableNamesThisSystemsStores) {
    // Loads the table from the source tree, so the test covers the texts as they are kept there
    // and not a copy of its own.
    const auto table = QVStrings::StringTable::load(QT_TESTCASE_SOURCEDIR "/resources/Localizable.json");
    ASSERT_TRUE(table);
    // The scope has to be alive while the rows and the alert are fetched, as their texts are
    // looked up at that time. It ends with the test, and the other tests see the source strings
    // again.
    QVStrings::TableScope scope{*table};
    const auto rows = localDataRows();
    EXPECT_NE(rows[2].detail.find("Secret Service"), std::string::npos) << rows[2].detail;
    EXPECT_NE(rows[2].detail.find("credentials.json"), std::string::npos) << rows[2].detail;
    EXPECT_NE(rows[3].detail.find("gespeicherte Zugriff auf den zuletzt ausgewählten Scan-Bereich"), std::string::npos)
        << rows[3].detail;
    const std::string message = localDataAlert(LocalDataDeletion::providerKeys).message;
    EXPECT_NE(message.find("Secret Service"), std::string::npos) << message;
    EXPECT_NE(message.find("credentials.json"), std::string::npos) << message;
    // The table's wording has to replace texts written for another system, so no row may still
    // name it.
    for (const LocalDataRow& row : rows) EXPECT_EQ(row.detail.find("macOS"), std::string::npos) << row.detail;
}

TEST(UpdateCheckLine, EachFailureIsNamedInGerman) {
    using Kind = UpdateCheckFailure::Kind;
    // Pairs a failure with the cause expected in the line, without the common opening that the
    // loop adds.
    struct Case {
        UpdateCheckFailure failure;
        std::string cause;
    };
    using Cause = HttpError::Cause;
    // Builds a transport failure as the client would report it: the client's own text as detail,
    // no HTTP status, and the cause by which the sentence is chosen.
    const auto transport = [](Cause cause) {
        return UpdateCheckFailure{Kind::transport, HttpError::causeText(cause), 0, cause};
    };
    // The transport's causes, as the HTTP client names them.
    const std::vector<Case> cases{
        {transport(Cause::unresolvedHost), "Der Update-Server wurde nicht gefunden. Besteht eine Internetverbindung?"},
        {transport(Cause::unresolvedProxy), "Der Proxy-Server wurde nicht gefunden."},
        {transport(Cause::cannotConnect), "Der Update-Server ist nicht erreichbar."},
        {transport(Cause::timedOut), "Der Update-Server hat nicht rechtzeitig geantwortet."},
        {transport(Cause::secureConnection), "Die sichere Verbindung zum Update-Server ließ sich nicht herstellen."},
        {transport(Cause::connectionLost), "Die Verbindung zum Update-Server wurde unterbrochen."},
        // Any other cause stands in brackets, in the client's German words.
        {transport(Cause::other), "Keine Verbindung zum Update-Server (Die Übertragung ist fehlgeschlagen.)."},
        {{Kind::responseTooLarge, "the response is larger than 16777216 bytes"},
         "Die Antwort des Update-Servers ist zu groß."},
        {{Kind::unexpectedStatus, {}, 503}, "Der Update-Server hat mit dem Status 503 geantwortet."},
        {{Kind::unexpectedStatus, {}, 0}, "Der Update-Server hat eine unerwartete Antwort gesendet."},
        {{Kind::unreadableManifest, "[json.exception.parse_error.101] syntax error"},
         "Die Update-Informationen des Servers sind unlesbar."},
        {{Kind::other, "Es konnte kein Thread gestartet werden."}, "Es konnte kein Thread gestartet werden."},
        {{Kind::other, ""}, "Unbekannter Fehler."},
    };
    // The kind decides how much of the detail is shown. The English details for a large response
    // or a broken manifest are replaced by a fixed sentence, while `other` passes its text
    // through. Missing values have wordings of their own: status 503 is named, status 0 becomes
    // "eine unerwartete Antwort", and an empty detail becomes "Unbekannter Fehler."
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.detail);
        EXPECT_EQ(updateCheckFailureCause(c.failure), c.cause);
        const auto line = updateCheckLine(UpdateCheckPhase::failed, c.failure);
        ASSERT_TRUE(line);
        // The line is the common opening plus the cause, so both functions have to agree for each
        // case.
        EXPECT_EQ(line->text, "Die Suche nach Updates ist fehlgeschlagen: " + c.cause);
        EXPECT_TRUE(line->isError);
        EXPECT_EQ(line->symbol, "exclamationmark.triangle.fill");
    }
}

TEST(UpdateCheckLine, RunningAndUpToDateAreSaidAndAnOfferIsLeftToItsRow) {
    EXPECT_EQ(updateCheckLine(UpdateCheckPhase::running),
              (UpdateCheckLine{"Wird gesucht …", "arrow.triangle.2.circlepath", false}));
    EXPECT_EQ(updateCheckLine(UpdateCheckPhase::upToDate),
              (UpdateCheckLine{"Quorvane ist aktuell.", "checkmark.circle.fill", false}));
    // No line at all for an available update; a text here would say the same thing twice on the
    // screen.
    EXPECT_EQ(updateCheckLine(UpdateCheckPhase::updateAvailable), std::nullopt);
}

TEST(SettingsScreenModel, ARowButtonClearsTheStatusAndAsksForConfirmation) {
    SettingsFixture fixture;
    auto model = fixture.make();
    // perform acts at once and leaves a status. It serves here to produce an old message that the
    // next request has to clear.
    model->perform(LocalDataDeletion::folderBookmark);
    ASSERT_TRUE(model->status());
    // Only records what is to be confirmed. Dismissing it must leave no trace, which the check for
    // the missing data folder confirms at the end.
    model->requestDeletion(LocalDataDeletion::scanHistory);
    EXPECT_FALSE(model->status());
    EXPECT_EQ(model->pendingDeletion(), LocalDataDeletion::scanHistory);
    model->dismissPendingDeletion();
    EXPECT_FALSE(model->pendingDeletion());
    EXPECT_FALSE(fs::exists(fixture.dataFolder())) << "nothing deleted, nothing created";
}

TEST(LocalDataDeletion, HistoryLosesItsRowsAndTheHashCacheGoesWithIt) {
    SettingsFixture fixture;
    const AppDataLocations locations = fixture.services().locations;
    {
        // The block closes the store before the deletion runs, so this case covers files that
        // nobody holds open. The case with a live cache follows further down.
        const ScanSnapshotStore store(locations.scanDatabasePath);
        for (const char* id : {"scan-a", "scan-b", "scan-c"}) store.save(storedScan(id));
        ASSERT_EQ(store.snapshotCount(), 3);
    }
    const std::string digest(64, 'a');
    {
        ContentHashCache cache(locations.contentHashCachePath);
        cache.storeBatch({{"/home/anna/Steuer/2024.pdf", 4096, 17, digest}}, "volume-1");
        // Proves that the entry can be found under this volume, path and pair of numbers. Without
        // it, the miss at the end could come from a wrong key instead of the deletion.
        ASSERT_EQ(cache.lookup("volume-1", "/home/anna/Steuer/2024.pdf", 4096, 17), digest);
    }
    // Companions a crashed or concurrent writer may leave beside it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // Written after the cache was closed, so that the cache itself cannot tidy them away and
        // their removal is the deletion's work.
        fixture.tree.write("data/content-hashes.sqlite" + std::string(suffix), "left over");
    }

    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.", false}));
    // Opened again to show that the database was emptied and is still usable: a new scan can be
    // saved, and the count goes from 0 to 1.
    const ScanSnapshotStore after(locations.scanDatabasePath);
    EXPECT_EQ(after.snapshotCount(), 0);
    after.save(storedScan("scan-d"));
    EXPECT_EQ(after.snapshotCount(), 1);
    // The empty suffix stands for the cache file itself. This has to be checked before a new cache
    // is opened on the same path, since that may create the file again.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        EXPECT_FALSE(fs::exists(locations.contentHashCachePath + suffix)) << suffix;
    }
    // The next scan starts an empty cache there.
    const ContentHashCache fresh(locations.contentHashCachePath);
    EXPECT_EQ(fresh.lookup("volume-1", "/home/anna/Steuer/2024.pdf", 4096, 17), std::nullopt);
}

// A scan that made its cache before the deletion goes on afterwards: its lookups miss and its last
// batch stores nothing, so the deleted cache does not come back.
TEST(LocalDataDeletion, AScanRunningDuringTheDeletionDoesNotMakeTheCacheAgain) {
    SettingsFixture fixture;
    const AppDataLocations locations = fixture.services().locations;
    const std::string digest(64, 'a');
    // Stays open for the whole test, across the deletion. It has already stored an entry, so its
    // file exists when the deletion starts.
    ContentHashCache scanCache(locations.contentHashCachePath);
    scanCache.storeBatch({{"/home/anna/Steuer/2024.pdf", 4096, 17, digest}}, "volume-1");

    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.", false}));

    EXPECT_EQ(scanCache.lookup("volume-1", "/home/anna/Steuer/2024.pdf", 4096, 17), std::nullopt);
    // The running scan must not fail because its cache is gone: the batch is dropped without an
    // exception, and the file check that follows shows that it was not written to a new file
    // either.
    EXPECT_NO_THROW(scanCache.storeBatch({{"/home/anna/Steuer/2025.pdf", 8192, 18, digest}}, "volume-1"));
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        EXPECT_FALSE(fs::exists(locations.contentHashCachePath + suffix)) << suffix;
    }
    // The next scan starts an empty cache, which the earlier scan does not fill either.
    const ContentHashCache next(locations.contentHashCachePath);
    // Both caches now name the same path, but the old one still belongs to the deleted file. Its
    // batch must not reach the new one, whose lookup therefore misses.
    scanCache.storeBatch({{"/home/anna/Steuer/2026.pdf", 1, 19, digest}}, "volume-1");
    EXPECT_EQ(next.lookup("volume-1", "/home/anna/Steuer/2026.pdf", 1, 19), std::nullopt);
}

TEST(LocalDataDeletion, AHashCacheThatCannotBeRemovedIsAnErrorLineAfterTheHistoryWent) {
    SettingsFixture fixture;
    const AppDataLocations locations = fixture.services().locations;
    // The store is a temporary and is closed at the end of this statement, before the deletion
    // begins.
    ScanSnapshotStore(locations.scanDatabasePath).save(storedScan("scan-a"));
    // A folder with something in it where the cache file should be: it is not ours to remove.
    fixture.tree.write("data/content-hashes.sqlite/keep.txt", "x");
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_TRUE(status.isError);
    // The opening is fixed, and the path of the file that stayed follows in the message, so the
    // user can find it.
    EXPECT_EQ(status.message.rfind("Die lokalen Daten konnten nicht gelöscht werden: ", 0), 0u) << status.message;
    EXPECT_NE(status.message.find(locations.contentHashCachePath), std::string::npos) << status.message;
    // The history is deleted before the cache, and a failure in the second step does not bring it
    // back. The status is an error although part of the work was done.
    EXPECT_EQ(ScanSnapshotStore(locations.scanDatabasePath).snapshotCount(), 0) << "what went before stays gone";
    EXPECT_TRUE(fs::exists(fixture.tree.path("data/content-hashes.sqlite/keep.txt")));
}

TEST(LocalDataDeletion, HistoryWithoutADatabaseMakesAnEmptyOne) {
    SettingsFixture fixture;
    // Not even the data folder exists at this point. The deletion opens the store as usual, which
    // creates the folder and the database, and reports the same success as with rows to delete.
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.", false}));
    EXPECT_TRUE(fs::is_regular_file(fixture.services().locations.scanDatabasePath));
    EXPECT_EQ(ScanSnapshotStore(fixture.services().locations.scanDatabasePath).snapshotCount(), 0);
}

TEST(LocalDataDeletion, HistoryThatCannotBeOpenedIsAnErrorLine) {
    SettingsFixture fixture;
    // A folder where the database file should be.
    fixture.tree.mkdir("data/scan-index.sqlite");
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.message.rfind("Die lokalen Daten konnten nicht gelöscht werden: ", 0), 0u) << status.message;
    // Longer than the fixed opening, so some cause was added. Its wording is left open, because it
    // comes from the layer that failed.
    EXPECT_GT(status.message.size(), std::string("Die lokalen Daten konnten nicht gelöscht werden: ").size());
}

TEST(LocalDataDeletion, JournalsFolderGoesWithEverythingInIt) {
    SettingsFixture fixture;
    fixture.tree.write("data/Cleanup Journals/run-1.json", "{}");
    // A second level, so that removing only the direct files would not be enough.
    fixture.tree.write("data/Cleanup Journals/nested/run-2.json", "{}");
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::cleanupJournals, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Bereinigungsprotokolle gelöscht.", false}));
    // symlink_status looks at the entry itself without following it, so a dangling link left
    // behind would count as existing too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fixture.services().locations.cleanupJournalDirectory)));
    // The removal stops at the journals folder; the data folder around it holds the databases as
    // well.
    EXPECT_TRUE(fs::is_directory(fixture.dataFolder()));
}

TEST(LocalDataDeletion, NoJournalsFolderIsASuccess) {
    SettingsFixture fixture;
    // The data folder was never made, so there is nothing to remove. What counts is that no
    // journals are left, hence the ordinary success message.
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::cleanupJournals, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Bereinigungsprotokolle gelöscht.", false}));
}

TEST(LocalDataDeletion, AJournalsLinkGoesAndItsTargetStaysWhole) {
    SettingsFixture fixture;
    fixture.tree.write("elsewhere/keep.txt", "keep");
    fixture.tree.mkdir("data");
    // The journals path is itself a link to a folder with content. A removal that followed it
    // would empty a folder outside the app's data.
    fixture.tree.symlink("data/Cleanup Journals", fixture.tree.path("elsewhere"));
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::cleanupJournals, fixture.services());
    EXPECT_FALSE(status.isError) << status.message;
    // Checks the link and not its target: plain exists would follow the link and could not tell a
    // removed link from a broken one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fixture.services().locations.cleanupJournalDirectory)));
    EXPECT_TRUE(fs::is_regular_file(fixture.tree.path("elsewhere/keep.txt")));
}

TEST(LocalDataDeletion, AMountInsideTheJournalsStopsWithAnErrorLine) {
    // Mounting needs rights that an ordinary test run lacks, so the case is skipped there and not
    // failed.
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting tmpfs needs root";
    SettingsFixture fixture;
    fixture.tree.write("data/Cleanup Journals/run-1.json", "{}");
    // Declared after the fixture and so destroyed before it: the file system is unmounted before
    // the temporary tree is cleared.
    const quorvane::test::TmpfsMount mount(fixture.tree.mkdir("data/Cleanup Journals/mounted"));
    // Written after mounting, so the file lies on the mounted file system and not in the folder
    // beneath it.
    fixture.tree.write("data/Cleanup Journals/mounted/other.txt", "other file system");
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::cleanupJournals, fixture.services());
    // The removal must not cross into another file system. It reports an error and leaves the
    // foreign file alone; what became of the journals outside the mount is not checked.
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.message.rfind("Die lokalen Daten konnten nicht gelöscht werden: ", 0), 0u) << status.message;
    EXPECT_TRUE(fs::is_regular_file(fixture.tree.path("data/Cleanup Journals/mounted/other.txt")));
}

TEST(LocalDataDeletion, ProviderKeysWalkTheKeyedProvidersInOrder) {
    SettingsFixture fixture;
    // Only the second provider has a key. The deletion still has to ask for openAI first, and
    // finding nothing there must not end the walk.
    fixture.credentials->keys[AIProviderKind::anthropic] = "sk-ant";
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::providerKeys, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Gespeicherte KI-Provider-Schlüssel gelöscht.", false}));
    EXPECT_EQ(fixture.credentials->deleted,
              (std::vector<AIProviderKind>{AIProviderKind::openAI, AIProviderKind::anthropic}));
    EXPECT_TRUE(fixture.credentials->keys.empty());
}

TEST(LocalDataDeletion, AFailingOpenAIDeletionLeavesAnthropicUntried) {
    SettingsFixture fixture;
    fixture.credentials->keys[AIProviderKind::openAI] = "sk-open";
    fixture.credentials->keys[AIProviderKind::anthropic] = "sk-ant";
    // Makes the first step of the walk fail, so the test can see whether the second is still
    // tried.
    fixture.credentials->failing = AIProviderKind::openAI;
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::providerKeys, fixture.services());
    // The message joins the fixed opening with the text of the thrown error, which itself puts
    // "Schlüsselbundfehler: " before the wording given by the recording store.
    EXPECT_EQ(status, (SettingsStatus{"Die lokalen Daten konnten nicht gelöscht werden: Schlüsselbundfehler: "
                                      "Zugriff verweigert",
                                      true}));
    // The walk ends at the first failure: one attempt is recorded, and the second provider's key
    // is still there.
    EXPECT_EQ(fixture.credentials->deleted, (std::vector<AIProviderKind>{AIProviderKind::openAI}));
    EXPECT_EQ(fixture.credentials->keys.at(AIProviderKind::anthropic), "sk-ant");
}

TEST(LocalDataDeletion, TheBookmarkIsTheOnlyKeyRemoved) {
    SettingsFixture fixture;
    fixture.settings->setData(SecurityScopedBookmarkStore::kActiveRootKey, "bookmark");
    fixture.settings->setText("appearanceMode", "dark");
    // Drops the two preparing writes from the log, so that the comparison below sees only what the
    // deletion did.
    fixture.settings->clearWrites();
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::folderBookmark, fixture.services());
    EXPECT_EQ(status, (SettingsStatus{"Gespeicherten Ordnerzugriff entfernt.", false}));
    using Write = MemorySettingsStore::Write;
    // A removal is logged as a write with an empty value. Exactly one such entry means that no
    // other key was touched.
    EXPECT_EQ(fixture.settings->writes(), (std::vector<Write>{{SecurityScopedBookmarkStore::kActiveRootKey, {}}}));
    EXPECT_EQ(fixture.settings->text("appearanceMode"), "dark");
}

TEST(LocalDataDeletion, TheStatusIsLookedUpWhenShown) {
    quorvane::test::TempTree tree;
    // A small table that maps the German source text to a different German wording, so it is
    // visible whether a lookup took place.
    const auto table = QVStrings::StringTable::load(
        tree.write("Localizable.json",
                   R"({"de": {"Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.": "Verlauf ist leer."}})"));
    ASSERT_TRUE(table);
    // Active during the deletion as well. The status still has to carry the source text, or the
    // first check below would see the replaced wording.
    QVStrings::TableScope scope{*table};
    SettingsFixture fixture;
    const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::scanHistory, fixture.services());
    EXPECT_EQ(status.message, "Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht.");
    // The lookup happens in statusText, when the line is shown. A kept status can therefore follow
    // a later change of table.
    EXPECT_EQ(statusText(status), "Verlauf ist leer.");
}

} // namespace
} // namespace quorvane::app
