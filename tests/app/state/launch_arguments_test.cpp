/*
 * Drives the view model through its three ways of getting a folder to scan, the command line, the
 * chooser and a drop, and checks which outcomes start a scan, change the remembered root or leave
 * a message. What a test needs in place (arguments, chooser answer, stored bookmark) goes into the
 * fixture first, because make() builds the model from it; the test then acts and compares the
 * model's state, the settings and the runner's recorded calls. Scans go to a fake runner:
 * waitForScans waits until a call has arrived and release lets that scan finish. The header tests
 * at the end follow the displayed root and volume names before, during and after a scan.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/features/workspace/empty_state_content.h"
#include "engine/platform/volume_facts.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

using test::ScanRunFixture;
using test::waitUntil;

// Tests store bookmarks under this key before they build a model and expect its root to come from
// there, so it has to equal the key the model reads. With a different key the remembered root
// would simply be absent.
constexpr const char* kBookmarkKey = "securityScopedBookmark.activeRoot.v1";

// Gives nullopt only when nothing is stored. Stored data that cannot be decoded makes fromData
// throw, so a damaged bookmark fails the test instead of passing for a missing one.
std::optional<std::string> rememberedPath(const SettingsStore& settings) {
    const auto data = settings.data(kBookmarkKey);
    if (!data) return std::nullopt;
    return BookmarkRecord::fromData(*data).path;
}

// What a refused scope leaves exactly as it was.
struct ScopeState {
    std::optional<std::string> activeRoot;
    std::optional<std::string> persistentAccess;
    // The stored bytes, not the decoded path: a record rewritten for the same path but another
    // inode also counts as a change.
    std::optional<std::string> bookmark;
    std::optional<std::string> notice;
    std::int64_t revision = 0;
    // The defaulted comparison covers every field, so a field added here is checked by all tests
    // that compare two states.
    bool operator==(const ScopeState&) const = default;
};

// The values are matched to the fields by position. Three neighbours have the same optional string
// type, so a swapped pair would still compile.
ScopeState scopeStateOf(const WorkspaceViewModel& model, const SettingsStore& settings) {
    return {model.scanSession().activeRootPath(), model.scope().persistentSecurityScopePath(),
            settings.data(kBookmarkKey), model.scope().scopeNoticeMessage(), model.viewState().revision()};
}

// This helper and the two after it spell out whole messages with the full path as it was given. A
// change of wording in the app has to be repeated here.
std::string missingText(const std::string& path) {
    return "„" + path + "“ wurde nicht gefunden. Bitte einen vorhandenen Ordner wählen.";
}
std::string notFolderText(const std::string& path) {
    return "„" + path + "“ ist kein Ordner. Bitte einen Ordner oder ein Volume wählen.";
}
std::string unreadableText(const std::string& path) {
    return "„" + path +
           "“ kann nicht gelesen werden. Bitte die Zugriffsrechte prüfen oder einen anderen Ordner "
           "wählen.";
}

// Whether this process can fork a child that drops to uid 65534 (only asked of root).
bool childCanDropPrivileges() {
    // A process that is not root has no privileges to drop, and permission bits already apply to
    // it.
    if (::geteuid() != 0) return true;
    // The attempt is made in a forked child because giving up uid 0 with setuid cannot be undone;
    // done here, the whole test process would go on as uid 65534.
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The order matters: setgroups and setgid need the privileges that setuid gives away, so
        // the user ID goes last. The first failing call ends the chain and the child exits with 1.
        // It leaves through _exit, which skips the exit handlers and buffered output inherited
        // from the test process.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(quorvane::test::kUnprivilegedID) == 0 &&
                             ::setuid(quorvane::test::kUnprivilegedID) == 0;
        ::_exit(dropped ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, in which case it is simply
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as unable to drop, just like one that exits with 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs each argument tail on a fresh fixture. Values that are not recognised end at hierarchical,
// and the match is case-sensitive: "flat" selects flat, "Flat" does not. A missing option or a
// missing value leaves the mode as it was.
TEST(LaunchArguments, ViewModeTable) {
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
        // The first element is the program's own name, so the options under test start at index 1.
        std::vector<std::string> arguments{"/usr/bin/quorvane"};
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        SCOPED_TRACE(tail.empty() ? std::string("(none)") : tail.back());
        fixture.arguments = arguments;
        const auto model = fixture.make();
        // Sunburst differs from the hierarchical fallback, so the last two cases can tell "left
        // alone" from "reset". Only the sunburst case itself would also pass if its argument were
        // ignored.
        model->viewState().setViewMode(TreemapViewMode::sunburst);
        model->handleLaunchArgumentsIfNeeded();
        EXPECT_EQ(model->viewState().viewMode(), mode);
        EXPECT_FALSE(model->scanSession().isScanning());
    }
}

// Loads the preview although a scan root is named before it on the command line, and checks what
// the preview must not touch: the selection, the remembered root and the view mode.
TEST(LaunchArguments, PreviewWinsOverScanRootAndSelectsNothing) {
    ScanRunFixture fixture;
    // "--view-mode" stands last without a value, so it must neither change the mode nor disturb
    // the options before it.
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", "/t/root", "--preview", "--view-mode"};
    const auto model = fixture.make();
    model->scanSession().setActiveRootPath("/t/remembered");
    model->handleLaunchArgumentsIfNeeded();
    EXPECT_EQ(model->scanSession().snapshot().scanID, ScanSnapshot::preview().scanID);
    // The preview does contain actions; without this check the empty selection below could merely
    // mean that there was nothing to select.
    EXPECT_FALSE(model->scanSession().snapshot().actions.empty());
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
    // The refresh time is the snapshot's own scan time, not the moment at which the preview was
    // loaded.
    EXPECT_EQ(model->scanSession().lastRefreshAt(), model->scanSession().snapshot().scannedAt);
    EXPECT_EQ(model->viewState().revision(), 1);
    EXPECT_FALSE(model->scanSession().isScanning());
    EXPECT_EQ(model->scanSession().activeRootPath(), "/t/remembered");
    EXPECT_EQ(model->viewState().viewMode(), TreemapViewMode::hierarchical);

    // A second call does nothing.
    model->scanSession().setSnapshot(ScanSnapshot::empty());
    // The snapshot was emptied just before, so a repeated load would bring back the preview's ID
    // in place of "scan-empty".
    model->handleLaunchArgumentsIfNeeded();
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-empty");
    EXPECT_TRUE(model->didHandleLaunchArguments());
}

TEST(LaunchArguments, ScanRootIsScannedAgainstTheWorkingDirectoryAndNotRemembered) {
    ScanRunFixture fixture;
    const std::string folder = fixture.base.tree.mkdir("some/folder");
    const std::string relative = std::filesystem::relative(folder, std::filesystem::current_path()).string();
    // An absolute path would pass the rest of the test without any resolving against the working
    // directory.
    ASSERT_FALSE(relative.starts_with("/"));
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", relative};
    const auto model = fixture.make();
    model->handleLaunchArgumentsIfNeeded();
    // The two parts are joined without being normalised, so ".." segments stay. From /w/build, the
    // folder /tmp/t/some/folder is ../../tmp/t/some/folder, and the expected root is
    // /w/build/../../tmp/t/some/folder.
    const std::string expected = (std::filesystem::current_path() / relative).string();
    EXPECT_TRUE(model->scanSession().isScanning());
    EXPECT_EQ(model->scanSession().activeRootPath(), expected);
    // The call may reach the runner after handleLaunchArgumentsIfNeeded has returned. The
    // assertion also protects the access to calls()[0] below.
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, expected);
    // Unlike a chosen or dropped folder, a root from the command line leaves no bookmark, so it
    // does not become the remembered root of the next start.
    EXPECT_EQ(fixture.settings().data(kBookmarkKey), std::nullopt);

    // "--scan-root" last: nothing happens.
    ScanRunFixture last;
    last.arguments = std::vector<std::string>{"quorvane", "--scan-root"};
    const auto idle = last.make();
    idle->handleLaunchArgumentsIfNeeded();
    EXPECT_FALSE(idle->scanSession().isScanning());
    EXPECT_TRUE(idle->didHandleLaunchArguments());
}

// A scan root that is not there or is no folder is refused: no scan, the remembered root with its
// bookmark and access unchanged, one message, and the empty state offers no scan of it.
TEST(LaunchArguments, AScanRootThatIsMissingOrNoFolderIsRefused) {
    // Runs all four combinations of a remembered or absent root with a missing path or a plain
    // file, each on its own fixture.
    for (const bool remembers : {true, false}) {
        for (const char* kind : {"missing", "file"}) {
            SCOPED_TRACE(std::string(kind) + (remembers ? ", a root remembered" : ", nothing remembered"));
            ScanRunFixture fixture;
            const std::string kept = fixture.base.tree.mkdir("Projekte");
            if (remembers) fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(kept).data());
            const std::string given = std::string(kind) == "missing"
                                          ? fixture.base.tree.path("does-not-exist")
                                          : fixture.base.tree.write("notes.txt", "not a folder");
            fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", given};
            const auto model = fixture.make();
            // Taken after make(), because building the model already sets the active root and the
            // held access from the bookmark.
            const ScopeState before = scopeStateOf(*model, fixture.settings());
            // With a root remembered, start-up itself may ask for access. Comparing with this list
            // shows only what the refused folder added, which must be nothing.
            const auto scopeEvents = fixture.scope->events();

            model->handleLaunchArgumentsIfNeeded();
            EXPECT_FALSE(model->scanSession().isScanning());
            EXPECT_EQ(fixture.runner->callCount(), 0u);
            EXPECT_EQ(scopeStateOf(*model, fixture.settings()), before);
            EXPECT_EQ(fixture.scope->events(), scopeEvents) << "no access asked for the refused folder";
            // Checked separately from the state comparison, which would also hold if the model had
            // come up without the remembered root both before and after.
            EXPECT_EQ(model->scanSession().activeRootPath(), remembers ? std::optional(kept) : std::nullopt);
            // The refusal is reported as a scan error and not as a scope notice, which must stay
            // empty.
            EXPECT_EQ(model->scanSession().scanErrorMessage(),
                      std::string(kind) == "missing" ? missingText(given) : notFolderText(given));
            EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);

            const EmptyStateContent empty = emptyStateOf(model->scanSession());
            // The message (the banner's) names the folder asked for; the face does not say it again.
            EXPECT_EQ(empty.description.find(given), std::string::npos) << empty.description;
            if (remembers) {
                // The remembered folder still waits for its scan.
                EXPECT_EQ(empty.action, EmptyStateAction::repeatScan);
                EXPECT_NE(empty.description.find("„Projekte“"), std::string::npos) << empty.description;
            } else {
                // With no root to fall back on, the empty state has to ask for a folder; a button
                // that starts a scan would have nothing to scan.
                EXPECT_EQ(empty.action, EmptyStateAction::chooseScope);
                EXPECT_NE(empty.buttonTitle, "Scan starten");
            }
        }
    }
}

// Root reads every folder: an ordinary user meets the closed one, whether it is named on the
// command line, dropped or chosen.
TEST(LaunchArguments, AnUnreadableFolderIsRefusedWhereverItComesFrom) {
    if (!childCanDropPrivileges()) GTEST_SKIP() << "no child at uid 65534 can be had here";
    ScanRunFixture fixture;
    const std::string kept = fixture.base.tree.mkdir("Projekte");
    // Mode 0000 denies even the owner, so the folder is closed both to the child and to an
    // ordinary user who runs the tests directly.
    const std::string closed = fixture.base.tree.mkdir("Geschlossen", 0000);
    // The history's folder belongs to the child, so its store opens and says nothing.
    const std::string data = fixture.base.tree.mkdir("data");
    // The child must be able to pass through the top of the tree. Otherwise the remembered folder
    // would be out of reach too, and the closed folder would not be refused for its own mode.
    ASSERT_EQ(::chmod(fixture.base.tree.root().c_str(), 0755), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(data.c_str(), quorvane::test::kUnprivilegedID, quorvane::test::kUnprivilegedID), 0);
    }
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(kept).data());
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", closed};
    // The chooser returns the same closed folder, so one expected message fits all three ways.
    fixture.chooser->answer = closed;

    // The model is built inside the callback too, so resolving the bookmark and opening the
    // history also happen with the child's rights.
    quorvane::test::runAsUnprivilegedUser([&] {
        const auto model = fixture.make();
        const ScopeState before = scopeStateOf(*model, fixture.settings());
        // Without the remembered root in place, the later comparisons with "before" would prove
        // nothing about keeping it.
        ASSERT_EQ(before.activeRoot, kept);
        // Runs after each of the three attempts and compares with the same starting state, so a
        // change made by one attempt also shows up in the following ones.
        const auto refused = [&](const char* how) {
            SCOPED_TRACE(how);
            EXPECT_FALSE(model->scanSession().isScanning());
            EXPECT_EQ(fixture.runner->callCount(), 0u);
            EXPECT_EQ(scopeStateOf(*model, fixture.settings()), before);
            EXPECT_EQ(model->scanSession().scanErrorMessage(), unreadableText(closed));
            EXPECT_EQ(model->scanSession().historyWarningMessage(), std::nullopt);
            const EmptyStateContent empty = emptyStateOf(model->scanSession());
            EXPECT_EQ(empty.action, EmptyStateAction::repeatScan);
            EXPECT_NE(empty.description.find("„Projekte“"), std::string::npos) << empty.description;
            // Clears the message so that the next attempt has to set its own; a leftover one would
            // satisfy the check.
            model->scanSession().setScanErrorMessage(std::nullopt);
        };
        model->handleLaunchArgumentsIfNeeded();
        refused("--scan-root");
        model->adoptDroppedScope(closed);
        refused("dropped");
        model->chooseScope();
        refused("chosen");
    });
}

// Follows a choice all the way through: the chooser opens at the current root, the answer is
// stored as the bookmark, an older notice disappears, and the scan gets the chosen folder.
TEST(ScopeChoice, ChosenFolderIsRememberedAndScanned) {
    ScanRunFixture fixture;
    const std::string folder = fixture.base.tree.mkdir("chosen");
    fixture.chooser->answer = folder;
    const auto model = fixture.make();
    model->scanSession().setActiveRootPath("/t/start");
    model->scope().setScopeNoticeMessage("old notice");
    model->chooseScope();
    // An assertion, because the next two lines read element 0 of the recorded panels and start
    // paths.
    ASSERT_EQ(fixture.chooser->panels.size(), 1u);
    EXPECT_EQ(fixture.chooser->panels[0], (test::FakeFolderChooser::Panel{"", "", ""}));
    EXPECT_EQ(fixture.chooser->startPaths[0], "/t/start");
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);
    EXPECT_EQ(model->scanSession().activeRootPath(), folder);
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, folder);
}

TEST(ScopeChoice, CancelledChoiceChangesNothing) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    // The fake chooser has been given no answer, which counts as cancelling. As no root is active
    // either, the panel gets no start path.
    model->chooseScope();
    EXPECT_EQ(fixture.chooser->panels.size(), 1u);
    EXPECT_EQ(fixture.chooser->startPaths[0], std::nullopt);
    EXPECT_FALSE(model->scanSession().isScanning());
    // Looks at the log of writes rather than at the bookmark, so a write to any other key would be
    // noticed as well.
    EXPECT_TRUE(fixture.settings().writes().empty());
}

// The chooser can return a path that no longer exists. It is refused with the same scan error as a
// missing root from the command line, before the bookmark is touched.
TEST(ScopeChoice, AChosenFolderThatIsGoneIsRefusedAndTheRememberedOneStays) {
    ScanRunFixture fixture;
    const std::string kept = fixture.base.tree.mkdir("kept");
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(kept).data());
    fixture.chooser->answer = fixture.base.tree.path("gone");
    const auto model = fixture.make();
    const ScopeState before = scopeStateOf(*model, fixture.settings());
    model->chooseScope();
    EXPECT_EQ(scopeStateOf(*model, fixture.settings()), before);
    EXPECT_EQ(model->scanSession().scanErrorMessage(), missingText(fixture.base.tree.path("gone")));
    EXPECT_FALSE(model->scanSession().isScanning());
    EXPECT_EQ(fixture.runner->callCount(), 0u);
}

// The folder went between the check and the bookmark: the notice says so, the old bookmark stays.
TEST(ScopeChoice, ABookmarkThatCannotBeMadeGivesTheNotice) {
    // The expected text is German, so the language is fixed for the length of the test.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    test::WorkspaceFixture fixture;
    fixture.settings->setData(kBookmarkKey, BookmarkRecord{"/t/kept", 1, 2}.data());
    // The scope model is used on its own because chooseScope would refuse the missing folder
    // earlier and never get as far as storing a bookmark.
    ScopeModel scope(fixture.settings, fixture.access);
    scope.storeBookmark(fixture.tree.path("gone"));
    ASSERT_TRUE(scope.scopeNoticeMessage().has_value());
    EXPECT_TRUE(scope.scopeNoticeMessage()->starts_with(
        "Dieser Bereich kann jetzt gescannt werden, der Zugriff ließ sich aber nicht für den nächsten App-Start "
        "sichern: "))
        << *scope.scopeNoticeMessage();
    // The reason follows the fixed sentence. Only the path is looked for in it, so the wording of
    // the system error may vary.
    EXPECT_NE(scope.scopeNoticeMessage()->find(fixture.tree.path("gone")), std::string::npos);
    EXPECT_EQ(rememberedPath(*fixture.settings), "/t/kept");
}

TEST(ScopeChoice, DroppedItems) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const std::string folder = fixture.base.tree.mkdir("drop/folder");
    const std::string file = fixture.base.tree.write("drop/folder/file.txt", "x");
    const auto model = fixture.make();

    // A file stands for its folder.
    model->adoptDroppedScope(file);
    // For .../drop/folder/file.txt the root becomes .../drop/folder, and the bookmark stores that
    // folder, not the file.
    EXPECT_EQ(model->scanSession().activeRootPath(), folder);
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    ASSERT_TRUE(fixture.waitForScans(1));
    EXPECT_EQ(fixture.runner->calls()[0].root, folder);
    // The first scan has to end before the next drop. While it ran, the later check that nothing
    // is scanning would fail for the wrong reason.
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning(); }));

    // A path that has vanished: the notice, nothing else.
    const std::int64_t revision = model->viewState().revision();
    model->adoptDroppedScope(fixture.base.tree.path("drop/vanished"));
    // A vanished drop is reported as a scope notice, whereas an unreadable dropped folder is
    // reported as a scan error.
    EXPECT_EQ(model->scope().scopeNoticeMessage(), "Der abgelegte Pfad ist nicht erreichbar.");
    EXPECT_EQ(model->scanSession().activeRootPath(), folder);
    EXPECT_EQ(rememberedPath(fixture.settings()), folder);
    EXPECT_FALSE(model->scanSession().isScanning());
    EXPECT_EQ(model->viewState().revision(), revision);
    // The one call is the scan of the file's folder; the vanished path added none.
    EXPECT_EQ(fixture.runner->callCount(), 1u);

    // A folder dropped next clears the notice.
    model->adoptDroppedScope(fixture.base.tree.path("drop"));
    EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);
    EXPECT_EQ(rememberedPath(fixture.settings()), fixture.base.tree.path("drop"));
}

TEST(ScopeHeader, PlaceholderBeforeAnyScan) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const auto model = fixture.make();
    EXPECT_EQ(model->scanSession().headerRootName(), "Ordner oder Volume auswählen");
    EXPECT_EQ(model->scanSession().headerVolumeName(), "Quorvane");
    // The placeholder state is different from a remembered root that waits for its scan: here
    // there is no root at all.
    EXPECT_FALSE(model->scanSession().hasRememberedScopeAwaitingScan());
}

TEST(ScopeHeader, RememberedRootBeforeAndDuringItsScan) {
    // Mounting gives the test a volume whose name it knows, whatever machine it runs on.
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting tmpfs needs root";
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const quorvane::test::TmpfsMount mount(fixture.base.tree.mkdir("Archiv"));
    // The root lies one level below the mount point, so the root name (projects) and the volume
    // name (Archiv) differ and cannot be mixed up unnoticed.
    const std::string root = mount.path() + "/projects";
    std::filesystem::create_directory(root);
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(root).data());
    const auto model = fixture.make();
    ASSERT_EQ(model->scanSession().activeRootPath(), root);
    EXPECT_TRUE(model->scanSession().hasRememberedScopeAwaitingScan());
    EXPECT_EQ(model->scanSession().headerRootName(), "projects");
    // The engine names a volume without a label after its mount point.
    EXPECT_EQ(model->scanSession().headerVolumeName(), "Archiv");

    // While its scan runs and shows nothing yet, both lines still name the root scanned, not the
    // placeholder; then they come from the result.
    model->repeatScan();
    // The root stops counting as awaiting its scan as soon as the scan starts, not when a result
    // arrives.
    EXPECT_FALSE(model->scanSession().hasRememberedScopeAwaitingScan());
    EXPECT_EQ(model->scanSession().headerRootName(), "projects");
    EXPECT_EQ(model->scanSession().headerVolumeName(), "Archiv");
    EXPECT_EQ(model->scanSession().headerScopePath(), root);
    ASSERT_TRUE(fixture.waitForScans(1));
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning(); }));
    // The fake result carries names unlike those of the real folder, which shows that the header
    // has switched from the root path to the snapshot.
    EXPECT_EQ(model->scanSession().headerRootName(), "fake");
    EXPECT_EQ(model->scanSession().headerVolumeName(), "FakeVolume");
    // Locals are destroyed in reverse order, so the mount goes before the fixture. The workers
    // must be finished by then, or one could still be using the mounted tree.
    ASSERT_TRUE(waitUntil([&] { return fixture.workersDone(); }));
}

TEST(ScopeHeader, RememberedRootOfTheFileSystemRootAndAnUnreadableVolume) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const std::string root = fixture.base.tree.mkdir("later-gone");
    fixture.settings().setData(kBookmarkKey, BookmarkRecord::create(root).data());
    const auto model = fixture.make();
    ASSERT_EQ(model->scanSession().activeRootPath(), root);
    // Removed only after the model has taken it as its root; a bookmark to a missing folder would
    // have given no root. The name still comes from the path, while the volume, which can no
    // longer be looked up, gets a general text.
    std::filesystem::remove(root);
    EXPECT_EQ(model->scanSession().headerRootName(), "later-gone");
    EXPECT_EQ(model->scanSession().headerVolumeName(), "Gespeicherter Bereich");

    // "/" has no last path component to serve as a name, so it is shown as it is.
    model->scanSession().setActiveRootPath("/");
    EXPECT_EQ(model->scanSession().headerRootName(), "/");
    // The name of the root volume depends on the machine, so it is compared with the engine's own
    // answer instead of a fixed text.
    EXPECT_EQ(model->scanSession().headerVolumeName(), platform::volumeFacts("/")->name);
}

} // namespace
} // namespace quorvane::app
