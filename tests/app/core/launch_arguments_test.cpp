/*
 * Drives a workspace model through its launch arguments, the folder chooser, dropped paths and a
 * stored bookmark, and checks which root it scans, what it remembers and what its header says. A
 * test fills the fixture (arguments, bookmark) before make() builds the model from it. Scans go to
 * a fake runner that records their roots and holds them until release() or a stop, so a test waits
 * with waitForScans before it reads calls(), and with waitUntil for the end of a scan.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/volume_facts.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"
#include "support/tmpfs_mount.h"

namespace quorvane::app {
namespace {

using test::ScanRunFixture;
using test::waitUntil;

// Spelled out on purpose of comparison: if the program wrote under another key, the tests that
// read the bookmark back would fail, and roots saved under this key would no longer be found.
constexpr const char* kBookmarkKey = "securityScopedBookmark.activeRoot.v1";

std::optional<std::string> rememberedPath(const SettingsStore& settings) {
    // No entry gives nullopt, so a test can tell a root that was not saved from one saved with
    // another path.
    const auto data = settings.data(kBookmarkKey);
    if (!data) return std::nullopt;
    return BookmarkRecord::fromData(*data).path;
}

TEST(LaunchArguments, ViewModeTable) {
    // Each row pairs the arguments after the program name with the mode expected afterwards. An
    // unknown or differently cased value selects hierarchical; only a missing value keeps the mode
    // set before.
    const std::vector<std::pair<std::vector<std::string>, TreemapViewMode>> cases{
        {{"--view-mode", "flat"}, TreemapViewMode::flat},
        {{"--view-mode", "sunburst"}, TreemapViewMode::sunburst},
        {{"--view-mode", "icicle"}, TreemapViewMode::icicle},
        {{"--view-mode", "spatial"}, TreemapViewMode::spatial},
        {{"--view-mode", "outline"}, TreemapViewMode::hierarchical},
        {{"--view-mode", "voronoi"}, TreemapViewMode::hierarchical},
        {{"--view-mode", "Flat"}, TreemapViewMode::hierarchical},
        // The first occurrence counts.
        {{"--view-mode", "icicle", "--view-mode", "flat"}, TreemapViewMode::icicle},
        // Last: the mode is left alone.
        {{"--view-mode"}, TreemapViewMode::sunburst},
        {{}, TreemapViewMode::sunburst},
    };
    for (const auto& [tail, mode] : cases) {
        ScanRunFixture fixture;
        std::vector<std::string> arguments{"/usr/bin/quorvane"};
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        // back() on an empty vector is undefined, so the row without arguments needs a label of
        // its own.
        SCOPED_TRACE(tail.empty() ? std::string("(none)") : tail.back());
        fixture.arguments = arguments;
        const auto model = fixture.make();
        // Set before the arguments are handled and different from the hierarchical fallback:
        // "Flat" must end at hierarchical, while a lone "--view-mode" must stay at sunburst.
        model->setViewMode(TreemapViewMode::sunburst);
        model->handleLaunchArgumentsIfNeeded();
        EXPECT_EQ(model->viewMode(), mode);
        EXPECT_FALSE(model->isScanning());
    }
}

TEST(LaunchArguments, PreviewWinsOverScanRootAndSelectsNothing) {
    ScanRunFixture fixture;
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", "/t/root", "--preview", "--view-mode"};
    const auto model = fixture.make();
    model->setActiveRootURL("/t/remembered");
    model->handleLaunchArgumentsIfNeeded();
    EXPECT_EQ(model->snapshot().scanID, ScanSnapshot::preview().scanID);
    // The preview has actions, which gives the empty selection on the next line its meaning.
    EXPECT_FALSE(model->snapshot().actions.empty());
    EXPECT_TRUE(model->selectedActionIDs().empty());
    // The refresh time is the snapshot's own scan time, not the moment the preview was put in.
    EXPECT_EQ(model->lastRefreshAt(), model->snapshot().scannedAt);
    EXPECT_EQ(model->snapshotRevision(), 1);
    EXPECT_FALSE(model->isScanning());
    // Neither the path after "--scan-root" nor the preview replaces the root that was active
    // before.
    EXPECT_EQ(model->activeRootURL(), "/t/remembered");
    EXPECT_EQ(model->viewMode(), TreemapViewMode::hierarchical);

    // A second call does nothing.
    model->setSnapshot(ScanSnapshot::empty());
    // The snapshot was swapped for the empty one first, so a preview applied a second time would
    // show in the scan ID.
    model->handleLaunchArgumentsIfNeeded();
    EXPECT_EQ(model->snapshot().scanID, "scan-empty");
    EXPECT_TRUE(model->didHandleLaunchArguments());
}

TEST(LaunchArguments, ScanRootIsScannedAgainstTheWorkingDirectoryAndNotRemembered) {
    ScanRunFixture fixture;
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", "some/folder"};
    const auto model = fixture.make();
    model->handleLaunchArgumentsIfNeeded();
    // Built from the current directory, so the test holds wherever it is started. The folder is
    // not created: the path is only joined and handed to the fake runner.
    const std::string expected = (std::filesystem::current_path() / "some/folder").string();
    EXPECT_TRUE(model->isScanning());
    EXPECT_EQ(model->activeRootURL(), expected);
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, expected);
    // A root from the command line is scanned for this run only; no bookmark is written for the
    // next start.
    EXPECT_EQ(fixture.settings().data(kBookmarkKey), std::nullopt);

    // "--scan-root" last: nothing happens.
    ScanRunFixture last;
    last.arguments = std::vector<std::string>{"quorvane", "--scan-root"};
    const auto idle = last.make();
    idle->handleLaunchArgumentsIfNeeded();
    EXPECT_FALSE(idle->isScanning());
    // An option without its value still uses up the one handling of the arguments.
    EXPECT_TRUE(idle->didHandleLaunchArguments());
}

TEST(ScopeChoice, ChosenFolderIsRememberedAndScanned) {
    ScanRunFixture fixture;
    const std::string folder = fixture.base.tree.mkdir("chosen");
    fixture.chooser->answer = folder;
    const auto model = fixture.make();
    // The active root is where the chooser is expected to open, as the recorded start path shows
    // further down.
    model->setActiveRootURL("/t/start");
    model->setScopeNoticeMessage("old notice");
    model->chooseScope();
    ASSERT_EQ(fixture.chooser->panels.size(), 1u);
    EXPECT_EQ(fixture.chooser->panels[0], (test::FakeFolderChooser::Panel{"", "", ""}));
    EXPECT_EQ(fixture.chooser->startPaths[0], "/t/start");
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    EXPECT_EQ(model->scopeNoticeMessage(), std::nullopt);
    EXPECT_EQ(model->activeRootURL(), folder);
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, folder);
}

TEST(ScopeChoice, CancelledChoiceChangesNothing) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    // The chooser was given no answer, which counts as a dismissed panel. Without an active root
    // it gets no start path either.
    model->chooseScope();
    EXPECT_EQ(fixture.chooser->panels.size(), 1u);
    EXPECT_EQ(fixture.chooser->startPaths[0], std::nullopt);
    EXPECT_FALSE(model->isScanning());
    // Looks at the writes themselves: storing the same value again would count as a change too.
    EXPECT_TRUE(fixture.settings().writes().empty());
}

TEST(ScopeChoice, ABookmarkThatCannotBeMadeGivesTheNoticeAndTheScanStarts) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    // An earlier bookmark is stored so the test can show that a failed attempt leaves it in place
    // instead of erasing it.
    fixture.settings().setData(kBookmarkKey, BookmarkRecord{"/t/kept", 1, 2}.data());
    // The path is never created on disk, so no bookmark can be made for it.
    fixture.chooser->answer = fixture.base.tree.path("gone");
    const auto model = fixture.make();
    model->chooseScope();
    ASSERT_TRUE(model->scopeNoticeMessage().has_value());
    EXPECT_TRUE(model->scopeNoticeMessage()->starts_with(
        "Dieser Bereich kann jetzt gescannt werden, der Zugriff ließ sich aber nicht für den nächsten App-Start "
        "sichern: "))
        << *model->scopeNoticeMessage();
    // Only the opening of the notice is fixed; the detail after the colon has to name the path.
    EXPECT_NE(model->scopeNoticeMessage()->find(fixture.base.tree.path("gone")), std::string::npos);
    EXPECT_EQ(rememberedPath(fixture.settings()), "/t/kept");
    EXPECT_TRUE(model->isScanning());
    ASSERT_TRUE(fixture.waitForScans(1));
    // The scan puts back the notice of its start, so a failing scan keeps it shown.
    model->stopScan();
    ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
    EXPECT_TRUE(model->scopeNoticeMessage().has_value());
}

TEST(ScopeChoice, DroppedItems) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const std::string folder = fixture.base.tree.mkdir("drop/folder");
    const std::string file = fixture.base.tree.write("drop/folder/file.txt", "x");
    const auto model = fixture.make();

    // A file stands for its folder.
    model->adoptDroppedScope(file);
    EXPECT_EQ(model->activeRootURL(), folder);
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, folder);
    // Lets the first scan end, so that the idle state and the single recorded call checked after
    // the next drop belong to that drop alone.
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));

    // A path that has vanished: the notice, nothing else.
    const std::int64_t revision = model->snapshotRevision();
    model->adoptDroppedScope(fixture.base.tree.path("drop/vanished"));
    EXPECT_EQ(model->scopeNoticeMessage(), "Der abgelegte Pfad ist nicht erreichbar.");
    EXPECT_EQ(model->activeRootURL(), folder);
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    EXPECT_FALSE(model->isScanning());
    EXPECT_EQ(model->snapshotRevision(), revision);
    EXPECT_EQ(fixture.runner->callCount(), 1u);

    // A folder dropped next clears the notice.
    model->adoptDroppedScope(fixture.base.tree.path("drop"));
    // This is the parent of the folder saved before, so the remembered path has to change for the
    // check below to hold.
    EXPECT_EQ(model->scopeNoticeMessage(), std::nullopt);
    EXPECT_EQ(rememberedPath(fixture.settings()), fixture.base.tree.path("drop"));
}

TEST(ScopeHeader, PlaceholderBeforeAnyScan) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const auto model = fixture.make();
    EXPECT_EQ(model->headerRootName(), "Ordner oder Volume auswählen");
    EXPECT_EQ(model->headerVolumeName(), "Quorvane");
    EXPECT_FALSE(model->hasRememberedScopeAwaitingScan());
}

TEST(ScopeHeader, RememberedRootBeforeAndDuringItsScan) {
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting tmpfs needs root";
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    // The mount point's name is the volume name expected below. Declared after the fixture, the
    // mount is destroyed before the tree that contains it.
    const quorvane::test::TmpfsMount mount(fixture.base.tree.mkdir("Archiv"));
    const std::string root = mount.path() + "/projects";
    std::filesystem::create_directory(root);
    // The record is made once the folder exists and stored before make(), which takes the active
    // root from it.
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(root).data());
    const auto model = fixture.make();
    ASSERT_EQ(model->activeRootURL(), root);
    EXPECT_TRUE(model->hasRememberedScopeAwaitingScan());
    EXPECT_EQ(model->headerRootName(), "projects");
    // The engine names a volume without a label after its mount point.
    EXPECT_EQ(model->headerVolumeName(), "Archiv");

    // While its scan runs, both lines come from the placeholder; then from the result.
    model->repeatScan();
    EXPECT_FALSE(model->hasRememberedScopeAwaitingScan());
    EXPECT_EQ(model->headerRootName(), "Ordner oder Volume auswählen");
    EXPECT_EQ(model->headerVolumeName(), "Quorvane");
    ASSERT_TRUE(fixture.waitForScans(1));
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
    // These names come from the fake runner's result, not from the folder on disk, which shows
    // that the header has switched to the snapshot.
    EXPECT_EQ(model->headerRootName(), "fake");
    EXPECT_EQ(model->headerVolumeName(), "FakeVolume");
    // The end of the scan in the model is not yet the end of its workers; they are waited for
    // before the mount and the fixture go away.
    ASSERT_TRUE(waitUntil([&] { return fixture.workersDone(); }));
}

TEST(ScopeHeader, RememberedRootOfTheFileSystemRootAndAnUnreadableVolume) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const std::string root = fixture.base.tree.mkdir("later-gone");
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(root).data());
    const auto model = fixture.make();
    ASSERT_EQ(model->activeRootURL(), root);
    // The folder has to exist for the bookmark and the model's start, and goes only now. Its name
    // can still be read from the path, but its volume cannot, hence the general wording.
    std::filesystem::remove(root);
    EXPECT_EQ(model->headerRootName(), "later-gone");
    EXPECT_EQ(model->headerVolumeName(), "Gespeicherter Bereich");

    model->setActiveRootURL("/");
    // The root directory has no last path component to show, so the path itself is the name.
    EXPECT_EQ(model->headerRootName(), "/");
    // The volume's name differs between machines, so it is compared with what the platform layer
    // reports.
    EXPECT_EQ(model->headerVolumeName(), platform::volumeFacts("/")->name);
}

} // namespace
} // namespace quorvane::app
