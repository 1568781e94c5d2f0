/*
 * Checks the state of a workspace model right after construction, from three sources: the settings
 * store, the history database path and an optional snapshot handed to make(). A test prepares the
 * fixture first, because the settings and the path are read while the model is built; a change
 * made later would come too late. Bad stored values and a database that cannot be opened must lead
 * to defaults or a missing store, not to an error message. The last test follows the waiting state
 * through later snapshot and scan flag changes.
 */
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "app_core_fixture.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// The settings key under which the bookmark of the active root is looked up. It has to match the
// key the model uses, or the test that plants a record proves nothing.
constexpr const char* kStartupBookmarkKey = "securityScopedBookmark.activeRoot.v1";

TEST(WorkspaceStartup, EmptySettingsGiveTheDefaults) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-empty");
    EXPECT_EQ(model->scanSession().snapshot().rootName, "Ordner oder Volume auswählen");
    // Construction does not count as a change, so observers attached afterwards start from
    // revision 0.
    EXPECT_EQ(model->viewState().revision(), 0);
    EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
    EXPECT_EQ(model->viewState().colorMode(), TreemapColorMode::category);
    EXPECT_EQ(model->viewState().viewMode(), TreemapViewMode::hierarchical);
    EXPECT_EQ(model->viewState().sizeMode(), TreemapSizeMode::logical);
    EXPECT_EQ(model->viewState().relationMode(), TreemapRelationMode::duplicates);
    EXPECT_EQ(model->viewState().labelMode(), TreemapLabelMode::name);
    EXPECT_EQ(model->viewState().filterMode(), TreemapFilterMode::none);
    EXPECT_TRUE(model->viewState().showsKPIs());
    EXPECT_TRUE(model->viewState().showsFreeSpace());
    EXPECT_EQ(model->viewState().palette(), AppTheme::TreemapPalette::opsCockpit);
    EXPECT_FALSE(model->viewState().showsMediaPreviews());
    EXPECT_EQ(model->advisor().aiProvider(), AIProviderKind::disabled);
    EXPECT_EQ(model->advisor().aiModel(), "");
    EXPECT_EQ(model->advisor().aiBaseURL(), "");
    EXPECT_EQ(model->advisor().aiMaximumOutputTokens(), 700);
    EXPECT_FALSE(model->advisor().aiIncludesPathHints());
    EXPECT_FALSE(model->advisor().aiHasStoredKey());
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
    EXPECT_EQ(model->scanSession().activeRootPath(), std::nullopt);
    EXPECT_EQ(model->scope().persistentSecurityScopePath(), std::nullopt);
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), std::nullopt);
    // The history store is opened even though there is no scan and no root yet.
    EXPECT_NE(model->snapshotStore(), nullptr);
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);
    EXPECT_FALSE(model->scanSession().isScanning());
    // Reading settings writes nothing back, and no access is asked for without a root.
    EXPECT_TRUE(fixture.settings->writes().empty());
    EXPECT_TRUE(fixture.access->started.empty());
}

// One row of the table: store fills the settings before the model exists, check looks at the
// finished model and gets it as const, so it cannot alter what it tests.
struct SettingsCase {
    const char* name;
    std::function<void(SettingsStore&)> store;
    std::function<void(const WorkspaceViewModel&)> check;
};

// Shows how loading treats odd values. A token limit below 1 or text that is no number, such as
// 12x, gives 700, while 1 is accepted. Palette names match by exact case: Klassisch is found,
// klassisch falls back to opsCockpit. A stored key flag counts only for the chosen provider, so
// the openai flag alone has no effect while the provider is disabled.
TEST(WorkspaceStartup, StoredSettingsTable) {
    const std::vector<SettingsCase> cases{
        {"tokens 0", [](SettingsStore& s) { s.setInteger("ai.maximumOutputTokens", 0); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.advisor().aiMaximumOutputTokens(), 700); }},
        {"tokens -3", [](SettingsStore& s) { s.setInteger("ai.maximumOutputTokens", -3); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.advisor().aiMaximumOutputTokens(), 700); }},
        {"tokens 1", [](SettingsStore& s) { s.setInteger("ai.maximumOutputTokens", 1); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.advisor().aiMaximumOutputTokens(), 1); }},
        {"tokens 12x", [](SettingsStore& s) { s.setText("ai.maximumOutputTokens", "12x"); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.advisor().aiMaximumOutputTokens(), 700); }},
        {"palette Klassisch", [](SettingsStore& s) { s.setText("viz.palette", "Klassisch"); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.viewState().palette(), AppTheme::TreemapPalette::klassisch); }},
        {"palette klassisch", [](SettingsStore& s) { s.setText("viz.palette", "klassisch"); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.viewState().palette(), AppTheme::TreemapPalette::opsCockpit); }},
        {"palette Tiefsee", [](SettingsStore& s) { s.setText("viz.palette", "Tiefsee"); },
         [](const WorkspaceViewModel& m) { EXPECT_EQ(m.viewState().palette(), AppTheme::TreemapPalette::tiefsee); }},
        {"media previews", [](SettingsStore& s) { s.setFlag("viz.mediaPreviews", true); },
         [](const WorkspaceViewModel& m) { EXPECT_TRUE(m.viewState().showsMediaPreviews()); }},
        {"ollama alone", [](SettingsStore& s) { s.setText("ai.provider", "ollama"); },
         [](const WorkspaceViewModel& m) {
             EXPECT_EQ(m.advisor().aiProvider(), AIProviderKind::ollama);
             // Choosing the provider is enough: with no model or URL stored, its own defaults are
             // filled in.
             EXPECT_EQ(m.advisor().aiModel(), "gemma3");
             EXPECT_EQ(m.advisor().aiBaseURL(), "http://127.0.0.1:11434");
         }},
        {"stored empty model and URL",
         [](SettingsStore& s) {
             s.setText("ai.provider", "ollama");
             // Empty text that was stored is not the same as a missing entry. It is kept as it is,
             // and the provider's defaults do not replace it.
             s.setText("ai.model", "");
             s.setText("ai.baseURL", "");
         },
         [](const WorkspaceViewModel& m) {
             EXPECT_EQ(m.advisor().aiModel(), "");
             EXPECT_EQ(m.advisor().aiBaseURL(), "");
         }},
        {"unknown provider", [](SettingsStore& s) { s.setText("ai.provider", "Ollama"); },
         [](const WorkspaceViewModel& m) {
             // Provider names are case-sensitive as well. A name that matches none means disabled,
             // so no default model is filled in either.
             EXPECT_EQ(m.advisor().aiProvider(), AIProviderKind::disabled);
             EXPECT_EQ(m.advisor().aiModel(), "");
         }},
        {"stored key of the chosen provider",
         [](SettingsStore& s) {
             s.setText("ai.provider", "openai");
             s.setFlag("ai.hasStoredKey.openai", true);
             s.setText("ai.model", "m");
             s.setFlag("ai.includesPathHints", true);
         },
         [](const WorkspaceViewModel& m) {
             EXPECT_EQ(m.advisor().aiProvider(), AIProviderKind::openAI);
             EXPECT_TRUE(m.advisor().aiHasStoredKey());
             EXPECT_EQ(m.advisor().aiModel(), "m");
             EXPECT_TRUE(m.advisor().aiIncludesPathHints());
         }},
        {"stored key of another provider", [](SettingsStore& s) { s.setFlag("ai.hasStoredKey.openai", true); },
         [](const WorkspaceViewModel& m) { EXPECT_FALSE(m.advisor().aiHasStoredKey()); }},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture fixture;
        c.store(*fixture.settings);
        // Storing the case's values is itself logged. With the log emptied here, the last check
        // proves that loading writes nothing, not even a corrected value in place of -3 or 12x.
        fixture.settings->clearWrites();
        const auto model = fixture.make();
        c.check(*model);
        EXPECT_TRUE(fixture.settings->writes().empty());
    }
}

// The key ends in the provider's raw value, which is openai in lower case although the enumerator
// is openAI. A changed raw value would leave flags already stored under the old key unread.
TEST(WorkspaceStartup, HasStoredKeyKeyUsesTheProviderRawValue) {
    EXPECT_EQ(AdvisorModel::hasStoredKeyKey(AIProviderKind::anthropic), "ai.hasStoredKey.anthropic");
    EXPECT_EQ(AdvisorModel::hasStoredKeyKey(AIProviderKind::openAI), "ai.hasStoredKey.openai");
}

TEST(WorkspaceStartup, HistoryDatabaseIsOpenedInTheDataFolder) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    ASSERT_NE(model->snapshotStore(), nullptr);
    EXPECT_EQ(model->snapshotStore()->databasePath(), fixture.databasePath);
    // The word struct is needed because a function of the same name hides the type. Asking the
    // file system shows that the database was really created, beyond the path the store reports.
    struct stat facts {};
    EXPECT_EQ(::stat(fixture.databasePath.c_str(), &facts), 0);
}

// A regular file cannot hold entries, so opening a database below it must fail. The model still
// starts, with a null store, which is why users of snapshotStore() have to check for null.
TEST(WorkspaceStartup, DatabaseBelowAFileGivesNoStoreAndNoMessage) {
    WorkspaceFixture fixture;
    fixture.tree.write("plain-file", "x");
    fixture.databasePath = fixture.tree.path("plain-file/scan-index.sqlite");
    const auto model = fixture.make();
    EXPECT_EQ(model->snapshotStore(), nullptr);
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);
    EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
}

TEST(WorkspaceStartup, GivenSnapshotSelectsExecutableActionsAndReadsNoBookmark) {
    WorkspaceFixture fixture;
    const std::string root = fixture.tree.mkdir("root");
    // The record names a folder that exists, so the missing root path and access request below
    // come from the bookmark being ignored, not from a stale one.
    fixture.settings->setData(kStartupBookmarkKey, BookmarkRecord::create(root).data());
    const auto model = fixture.make(test::actionFixture());
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-fixture");
    // A snapshot given at construction leaves the revision at 0, unlike one passed to setSnapshot
    // later.
    EXPECT_EQ(model->viewState().revision(), 0);
    EXPECT_FALSE(model->scanSession().isAwaitingFirstScan());
    EXPECT_EQ(
        model->actionSelection().selectedActionIDs(),
        (std::set<std::string>{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}));
    EXPECT_EQ(model->scanSession().activeRootPath(), std::nullopt);
    EXPECT_EQ(model->scope().persistentSecurityScopePath(), std::nullopt);
    EXPECT_TRUE(fixture.access->started.empty());
}

TEST(WorkspaceStartup, GivenSnapshotOfAdvisoriesOnlySelectsNothing) {
    WorkspaceFixture fixture;
    ScanSnapshot snapshot = test::actionFixture();
    // Replaces the whole action list of the fixture, so nothing but advisories is left to choose
    // from.
    snapshot.actions = {test::action("advisory-cold-a", ActionVerificationKind::advisory, 1),
                        test::action("advisory-outlier-b", ActionVerificationKind::advisory, 1)};
    const auto model = fixture.make(snapshot);
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
}

// Waiting means an empty snapshot and no running scan. The steps change one condition at a time to
// show that either one ends the wait.
TEST(WorkspaceStartup, AwaitingFirstScanFollowsTheSnapshotAndTheScanFlag) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
    model->scanSession().setIsScanning(true);
    EXPECT_FALSE(model->scanSession().isAwaitingFirstScan());
    // The flag is cleared before the snapshot is set; otherwise the next check would hold because
    // of the flag alone.
    model->scanSession().setIsScanning(false);
    model->scanSession().setSnapshot(test::actionFixture());
    EXPECT_FALSE(model->scanSession().isAwaitingFirstScan());
    // The state is not a one-time latch: going back to the empty snapshot brings the waiting state
    // back.
    model->scanSession().setSnapshot(ScanSnapshot::empty());
    EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
}

} // namespace
} // namespace quorvane::app
