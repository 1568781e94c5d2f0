#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/features/workspace/panel_area.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/error.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using test::action;
using test::fakeSnapshot;
using test::ScanRunFixture;
using test::waitUntil;

// Above the 64 KiB below which files are not compared.
constexpr std::int64_t kPhotoBytes = 96 * 1024;
constexpr std::int64_t kReportBytes = 80 * 1024;

// A scanned scope on disk with two groups of real copies: a photo kept three times and a report
// kept twice, each copy under its own name so that no two folders are identical trees.
struct CopiesOnDisk {
    ScanRunFixture fixture;
    std::string root;
    std::unique_ptr<WorkspaceViewModel> model;

    CopiesOnDisk() {
        fixture.realRunner = true;
        auto& tree = fixture.base.tree;
        root = tree.mkdir("scope");
        tree.writeRepeated("scope/photos/beach.jpg", 'p', kPhotoBytes);
        tree.writeRepeated("scope/backup/photos/beach-copy.jpg", 'p', kPhotoBytes);
        tree.writeRepeated("scope/backup/old/beach (2).jpg", 'p', kPhotoBytes);
        tree.writeRepeated("scope/docs/report.pdf", 'r', kReportBytes);
        tree.writeRepeated("scope/backup/docs/report-copy.pdf", 'r', kReportBytes);
        tree.write("scope/notes.txt", "keep me");
        tree.mkdir("trash/files");
        model = fixture.make();
        model->startScan(root);
    }

    bool scanned() const {
        return waitUntil([this] { return test::scanRunEnded(*model); });
    }
    bool refreshed() const {
        return waitUntil([this] { return test::scanRunEnded(*model); });
    }

    std::string path(const std::string& relative) const { return root + "/" + relative; }

    // Where the trash puts an item: out of the scope, under the same name.
    void moveToTrash(const std::string& relative) const {
        const std::filesystem::path from = path(relative);
        std::filesystem::rename(from, fixture.base.tree.path("trash/files") + "/" + from.filename().string());
    }

    // The duplicate-file action whose targets include the file.
    std::string actionFor(const std::string& relative) const {
        for (const NextBestAction& candidate : model->scanSession().snapshot().actions) {
            if (candidate.verificationKind != ActionVerificationKind::exactFile) continue;
            for (const ActionTarget& target : candidate.targets) {
                if (target.pathHint == path(relative)) return candidate.id;
            }
        }
        return {};
    }

    std::string nodeFor(const std::string& relative) const {
        for (const ScanNode& node : model->scanSession().snapshot().nodes) {
            if (node.pathHint == path(relative)) return node.id;
        }
        return {};
    }

    // The scope as a scan started now finds it, with the options and the hash cache of the window.
    ScanSnapshot freshScan() const {
        const NativeScanCancellation token;
        return NativeFileScanner::scan(
            root,
            WorkspaceViewModel::scanOptions(DuplicateVerificationDepth::quick,
                                            fixture.base.tree.path("data/content-hashes.sqlite")),
            token, {}, {});
    }
};

std::vector<ScanNode> byID(std::vector<ScanNode> nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const ScanNode& a, const ScanNode& b) { return a.id < b.id; });
    return nodes;
}

// Everything the window shows of a scan but its identity and the volume's free space, which other
// programs change between two scans.
void expectShownAsScanned(const WorkspaceViewModel& model, const ScanSnapshot& fresh) {
    const ScanSnapshot& shown = model.scanSession().snapshot();
    EXPECT_EQ(shown.rootPath, fresh.rootPath);
    EXPECT_EQ(shown.scannedAllocatedBytes, fresh.scannedAllocatedBytes);
    EXPECT_EQ(shown.totalFileCount, fresh.totalFileCount);
    EXPECT_EQ(shown.totalFolderCount, fresh.totalFolderCount);
    EXPECT_EQ(shown.kpis, fresh.kpis);
    EXPECT_EQ(byID(shown.nodes), byID(fresh.nodes));
    EXPECT_EQ(shown.actions, fresh.actions);
    ScanSession freshSession;
    freshSession.restore(fresh, std::nullopt);
    EXPECT_EQ(model.scanSession().logicalSizeBytes(), freshSession.logicalSizeBytes());
    EXPECT_EQ(model.scanSession().folderCount(), freshSession.folderCount());
    EXPECT_EQ(model.scanSession().coverageLabel(), freshSession.coverageLabel());
}

std::int64_t allocatedBytes(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return -1;
    return static_cast<std::int64_t>(facts.st_blocks) * 512;
}

// After a cleanup run the window shows what a scan started now would show: a single action, a
// batch, and a run that stopped after moving one copy (no action completed).
TEST(CleanupRefresh, AfterACleanupRunTheWindowShowsWhatAFreshScanShows) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    struct Case {
        const char* name;
        std::vector<std::string> moved;
        // The files whose actions completed.
        std::vector<std::string> completedFor;
    };
    const std::vector<Case> cases = {
        {"single action", {"backup/photos/beach-copy.jpg", "backup/old/beach (2).jpg"}, {"photos/beach.jpg"}},
        {"batch",
         {"backup/photos/beach-copy.jpg", "backup/old/beach (2).jpg", "backup/docs/report-copy.pdf"},
         {"photos/beach.jpg", "docs/report.pdf"}},
        {"partial run", {"backup/old/beach (2).jpg"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopiesOnDisk scope;
        ASSERT_TRUE(scope.scanned());
        const ScanSnapshot before = scope.model->scanSession().snapshot();
        const std::string photos = scope.actionFor("photos/beach.jpg");
        const std::string reports = scope.actionFor("docs/report.pdf");
        ASSERT_FALSE(photos.empty());
        ASSERT_FALSE(reports.empty());
        ASSERT_EQ(scope.model->actionSelection().selectedActionIDs(), (std::set<std::string>{photos, reports}));
        std::vector<std::string> completed;
        for (const std::string& file : c.completedFor) completed.push_back(scope.actionFor(file));
        std::int64_t movedBytes = 0;
        for (const std::string& file : c.moved) movedBytes += allocatedBytes(scope.path(file));

        // The window must never fall back to the theatre, the placeholder or an empty state.
        std::vector<PanelArea> areas;
        const auto recordArea = [&] {
            areas.push_back(
                panelAreaFor(scope.model->scanSession().isScanning(), scope.model->viewState().visibleNodes().empty()));
            EXPECT_FALSE(scope.model->scanSession().isAwaitingFirstScan());
        };
        QObject::connect(&scope.model->scanSession(), &ScanSession::runStateChanged, recordArea);
        QObject::connect(&scope.model->scanSession(), &ScanSession::snapshotReplaced, recordArea);

        for (const std::string& file : c.moved) scope.moveToTrash(file);
        scope.model->cleanupRunEnded(completed);

        // At once: the completed actions are gone, the rest of the scan is still on show.
        EXPECT_TRUE(scope.model->scanSession().isRefreshing());
        EXPECT_FALSE(scope.model->scanSession().isScanning());
        EXPECT_EQ(scope.model->scanSession().snapshot().scanID, before.scanID);
        EXPECT_EQ(scope.model->scanSession().snapshot().nodes, before.nodes);
        EXPECT_EQ(scope.model->scanSession().snapshot().actions.size(), before.actions.size() - completed.size());
        for (const std::string& id : completed)
            EXPECT_FALSE(scope.model->actionSelection().selectedActionIDs().contains(id));

        ASSERT_TRUE(scope.refreshed());
        EXPECT_EQ(scope.model->scanSession().scanErrorMessage(), std::nullopt);
        EXPECT_NE(scope.model->scanSession().snapshot().scanID, before.scanID);
        expectShownAsScanned(*scope.model, scope.freshScan());
        EXPECT_EQ(scope.model->scanSession().snapshot().totalFileCount, before.totalFileCount - std::ssize(c.moved));
        EXPECT_EQ(scope.model->scanSession().snapshot().scannedAllocatedBytes,
                  before.scannedAllocatedBytes - movedBytes);
        for (const PanelArea area : areas) EXPECT_EQ(area, PanelArea::visualization);

        // A group that lost one of three copies is still offered and still selected; a group that
        // lost all but its kept copy is not.
        const bool photosLeft = c.moved.size() == 1;
        EXPECT_EQ(scope.actionFor("photos/beach.jpg").empty(), !photosLeft);
        EXPECT_EQ(scope.model->actionSelection().selectedActionIDs().contains(photos), photosLeft);

        // Recorded like any scan: the history holds it and the delta is taken against the scan before.
        ASSERT_NE(scope.model->snapshotStore(), nullptr);
        EXPECT_EQ(scope.model->snapshotStore()->latest(scope.model->scanSession().snapshot().rootPath)->scanID,
                  scope.model->scanSession().snapshot().scanID);
        ASSERT_TRUE(scope.model->scanSession().scanDelta().has_value());
        EXPECT_EQ(scope.model->scanSession().scanDelta()->previousScanID, before.scanID);
        EXPECT_EQ(scope.model->scanSession().scanDelta()->fileCount, -std::ssize(c.moved));
        // The copies that stayed were not hashed again: every hash came from the cache.
        const auto notes = scope.model->scanSession().snapshot().analysisNotes.value_or(std::vector<std::string>{});
        const auto cacheNote = std::find_if(
            notes.begin(), notes.end(), [](const std::string& note) { return note.starts_with("Prüfsummen-Cache:"); });
        if (scope.model->actionSelection().duplicateCleanupActions().empty()) continue;
        ASSERT_NE(cacheNote, notes.end()) << testing::PrintToString(notes);
        EXPECT_TRUE(cacheNote->ends_with(" 0 neu berechnet.")) << *cacheNote;
    }
}

TEST(CleanupRefresh, ZoomSelectionsAndViewOptionsStayWhereTheirNodesAndActionsStay) {
    CopiesOnDisk scope;
    ASSERT_TRUE(scope.scanned());
    const std::string photos = scope.actionFor("photos/beach.jpg");
    const std::string reports = scope.actionFor("docs/report.pdf");
    const std::string backup = scope.nodeFor("backup");
    const std::string old = scope.nodeFor("backup/old");
    const std::string reportCopy = scope.nodeFor("backup/docs/report-copy.pdf");
    ASSERT_FALSE(backup.empty());
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(reportCopy.empty());
    scope.model->actionSelection().toggleAction(*std::find_if(
        scope.model->scanSession().snapshot().actions.begin(), scope.model->scanSession().snapshot().actions.end(),
        [&](const NextBestAction& a) { return a.id == reports; }));
    scope.model->viewState().setViewMode(TreemapViewMode::outline);
    scope.model->viewState().setSizeMode(TreemapSizeMode::physical);
    scope.model->viewState().setFilterMode(TreemapFilterMode::duplicates);
    scope.model->viewState().setSelectedNodeID(reportCopy);

    struct Case {
        const char* name;
        std::string zoomedInto;
        std::string moved;
        std::string zoomAfter;
    };
    // The kept report copy's folder stays; the old backup folder goes to the trash as a whole.
    for (const Case& c :
         std::vector<Case>{{"zoom root stays", backup, "", backup}, {"zoom root gone", old, "backup/old", backup}}) {
        SCOPED_TRACE(c.name);
        scope.model->viewState().zoomIn(c.zoomedInto);
        ASSERT_EQ(scope.model->viewState().zoomRootID(), c.zoomedInto);
        if (!c.moved.empty()) scope.moveToTrash(c.moved);
        scope.model->cleanupRunEnded({});
        ASSERT_TRUE(scope.refreshed());

        EXPECT_EQ(scope.model->viewState().zoomRootID(), c.zoomAfter);
        ASSERT_TRUE(scope.model->viewState().zoomedNode().has_value());
        EXPECT_EQ(scope.model->viewState().zoomedNode()->id, c.zoomAfter);
        // The user's choice stays: the photo group still selected, the report group not selected again.
        EXPECT_EQ(scope.model->actionSelection().selectedActionIDs(), std::set<std::string>{photos});
        EXPECT_EQ(scope.model->viewState().selectedNodeID(), reportCopy);
        EXPECT_EQ(scope.model->viewState().viewMode(), TreemapViewMode::outline);
        EXPECT_EQ(scope.model->viewState().sizeMode(), TreemapSizeMode::physical);
        EXPECT_EQ(scope.model->viewState().filterMode(), TreemapFilterMode::duplicates);
    }

    // A selected node that went to the trash is selected no more.
    scope.moveToTrash("backup/docs/report-copy.pdf");
    scope.model->cleanupRunEnded({reports});
    ASSERT_TRUE(scope.refreshed());
    EXPECT_EQ(scope.model->viewState().selectedNodeID(), std::nullopt);
    EXPECT_EQ(scope.model->viewState().zoomRootID(), backup);
}

// With a scripted engine: what a refresh passes, when it runs and what it leaves behind.
struct ScannedOnce {
    ScanRunFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model = fixture.make();
    const std::string root = "/t/root";

    ScannedOnce() {
        fixture.settings().setInteger(WorkspaceViewModel::expectedItemsKey(root), 100);
        fixture.runner->enqueue({.waits = false, .result = [](const std::string& r) {
                                     return fakeSnapshot(r, "scan-first", 120,
                                                         {action("gone", ActionVerificationKind::exactFile, 2, 10),
                                                          action("kept", ActionVerificationKind::exactFile, 2, 20)});
                                 }});
        model->startScan(root);
        waitUntil([this] { return test::scanRunEnded(*model); });
    }

    std::size_t calls() const { return fixture.runner->callCount(); }
};

TEST(CleanupRefresh, ARefreshIsAQuietScanOfTheShownScopeWithTheScansOptions) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScannedOnce scanned;
    auto& model = *scanned.model;
    ASSERT_EQ(model.scanSession().snapshot().scanID, "scan-first");
    model.viewState().setZoomRootID("missing-folder");
    const std::int64_t revision = model.viewState().revision();

    scanned.fixture.runner->enqueue({.partial = fakeSnapshot(scanned.root, "scan-partial")});
    model.cleanupRunEnded({"gone"});
    ASSERT_TRUE(scanned.fixture.waitForScans(2));
    const auto call = scanned.fixture.runner->calls()[1];
    EXPECT_EQ(call.root, scanned.root);
    EXPECT_EQ(call.options, scanned.fixture.runner->calls()[0].options);
    ASSERT_TRUE(call.options.contentHashCachePath.has_value());
    // No preliminary snapshot is asked for, so none can replace the one on show.
    EXPECT_FALSE(call.partial);
    EXPECT_TRUE(model.scanSession().isRefreshing());
    EXPECT_FALSE(model.scanSession().isScanning());
    EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-first");
    EXPECT_EQ(model.viewState().revision(), revision + 1); // the trim, nothing else
    EXPECT_EQ(model.actionSelection().selectedActionIDs(), std::set<std::string>{"kept"});
    EXPECT_EQ(model.scanSession().scanStatusText(), "Aktualisierung · 0 Elemente");
    EXPECT_EQ(model.scanSession().scanFraction(), std::nullopt);

    call.progress(test::progressOf(NativeScanStage::enumerating, 4321));
    ASSERT_TRUE(waitUntil([&] { return model.scanSession().scanProgress()->discoveredItems == 4321; }));
    EXPECT_EQ(model.scanSession().scanStatusText(), "Aktualisierung · 4.321 Elemente");
    // Memory pressure pauses a refresh like a scan.
    model.pauseScan();
    EXPECT_TRUE(model.scanSession().isScanPaused());
    EXPECT_TRUE(model.scanCancellation()->isPaused());
    EXPECT_EQ(model.scanSession().scanStatusText(), "Scan pausiert — Speicher wird geschont");
    model.resumeScan();

    scanned.fixture.runner->release(1);
    ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isRefreshing(); }));
    EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-1");
    EXPECT_EQ(model.scanSession().scanProgress(), std::nullopt);
    EXPECT_EQ(model.scanSession().lastRefreshAt(), model.scanSession().snapshot().scannedAt);
    EXPECT_EQ(model.scanSession().scanStatusText(), "Gerade gescannt");
    // The zoom root named no node of the shown tree, so none of the new one either.
    EXPECT_EQ(model.viewState().zoomRootID(), std::nullopt);
    ASSERT_TRUE(model.scanSession().scanDelta().has_value());
    EXPECT_EQ(model.scanSession().scanDelta()->previousScanID, "scan-first");
    EXPECT_EQ(scanned.calls(), 2u);
}

TEST(CleanupRefresh, ARefreshAskedForDuringARunFollowsItOnceAndAUserScanSupersedesIt) {
    ScannedOnce scanned;
    auto& model = *scanned.model;

    // Three reports during one refresh: one more refresh after it, not three.
    model.cleanupRunEnded({"gone"});
    ASSERT_TRUE(scanned.fixture.waitForScans(2));
    model.cleanupRunEnded({});
    model.cleanupRunEnded({"kept"});
    EXPECT_TRUE(model.isRefreshQueued());
    EXPECT_EQ(scanned.calls(), 2u);
    scanned.fixture.runner->release(1);
    ASSERT_TRUE(scanned.fixture.waitForScans(3));
    EXPECT_TRUE(model.scanSession().isRefreshing());
    EXPECT_FALSE(model.isRefreshQueued());
    scanned.fixture.runner->release(2);
    ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isRefreshing(); }));
    EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-2");
    EXPECT_EQ(scanned.calls(), 3u);

    // A report during a scan the user started waits for it too.
    model.repeatScan();
    ASSERT_TRUE(scanned.fixture.waitForScans(4));
    model.cleanupRunEnded({});
    EXPECT_TRUE(model.isRefreshQueued());
    EXPECT_FALSE(model.scanSession().isRefreshing());
    scanned.fixture.runner->release(3);
    ASSERT_TRUE(scanned.fixture.waitForScans(5));
    EXPECT_TRUE(model.scanSession().isRefreshing());
    EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-3");

    // A scan the user starts now cancels the refresh and owes no other one.
    const auto refreshToken = model.scanCancellation();
    model.cleanupRunEnded({});
    ASSERT_TRUE(model.isRefreshQueued());
    model.repeatScan();
    EXPECT_TRUE(refreshToken->isCancelled());
    EXPECT_FALSE(model.scanSession().isRefreshing());
    EXPECT_FALSE(model.isRefreshQueued());
    EXPECT_TRUE(model.scanSession().isScanning());
    ASSERT_TRUE(scanned.fixture.waitForScans(6));
    scanned.fixture.runner->release(5);
    ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isScanning(); }));
    EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-5");
    EXPECT_FALSE(model.scanSession().isRefreshing());
    EXPECT_EQ(scanned.calls(), 6u);
}

TEST(CleanupRefresh, AFailedOrStoppedRefreshLeavesTheTrimmedSnapshot) {
    struct Case {
        const char* name;
        bool fails;
        std::optional<std::string> message;
    };
    for (const Case& c : {Case{"failed", true, "Platte weg"}, Case{"stopped", false, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        ScannedOnce scanned;
        auto& model = *scanned.model;
        if (c.fails)
            scanned.fixture.runner->enqueue({.waits = false, .error = std::make_exception_ptr(Error("Platte weg"))});
        model.cleanupRunEnded({"gone"});
        if (!c.fails) {
            ASSERT_TRUE(scanned.fixture.waitForScans(2));
            model.stopScan();
        }
        ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isRefreshing(); }));
        EXPECT_EQ(model.scanSession().scanErrorMessage(), c.message);
        EXPECT_EQ(model.scanSession().snapshot().scanID, "scan-first");
        EXPECT_EQ(test::ids(model.scanSession().snapshot().actions), std::vector<std::string>{"kept"});
        EXPECT_EQ(model.actionSelection().selectedActionIDs(), std::set<std::string>{"kept"});
        EXPECT_EQ(model.scanSession().scanProgress(), std::nullopt);
        EXPECT_FALSE(model.scanSession().isScanning());
        EXPECT_EQ(model.snapshotStore()->latest(scanned.root)->scanID, "scan-first");

        // The next refresh starts like any scan: without the last one's message.
        model.cleanupRunEnded({});
        EXPECT_TRUE(model.scanSession().isRefreshing());
        EXPECT_EQ(model.scanSession().scanErrorMessage(), std::nullopt);
    }
}

TEST(CleanupRefresh, ASnapshotNotScannedInThisRunIsOnlyTrimmed) {
    ScanRunFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    model->scanSession().setActiveRootPath("/t/root");
    model->cleanupRunEnded({"kindless"});
    model->cleanupRunEnded({});
    EXPECT_FALSE(model->scanSession().isRefreshing());
    EXPECT_EQ(fixture.runner->callCount(), 0u);
    EXPECT_EQ(model->scanSession().snapshot().actions.size(), test::actionFixture().actions.size() - 1);
}

} // namespace
} // namespace quorvane::app
