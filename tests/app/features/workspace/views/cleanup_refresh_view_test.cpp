/*
 * Drives a complete workspace view through a first scan and the refresh that follows a cleanup. A
 * fake runner supplies both snapshots and holds the second until the test releases it, so the
 * state during the refresh can be inspected. The map must stay on show in the same host
 * throughout, while the header reports the progress and takes over the new counts only at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/app/standard_features.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/features/workspace/views/empty_treemap_state.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/next_best_actions_panel.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "fake_scan_runner.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::action;
using test::waitUntil;

// The panel's scan of "/t/root" with a duplicate pair and its action; the refresh after the copy
// went to the trash finds the folder without it.
ScanSnapshot scannedWithCopy() {
    ScanSnapshot snapshot = test::panelSnapshot();
    snapshot.scanID = "scan-with-copy";
    snapshot.rootPath = "/t/root";
    snapshot.totalFileCount = 2;
    snapshot.actions = {action("review-g", ActionVerificationKind::exactFile, 2, 1000)};
    return snapshot;
}

// Derived from the first snapshot so that the two differ only in what the cleanup changed: node p2
// and the action are gone, and the file count drops from 2 to 1.
ScanSnapshot scannedWithoutCopy() {
    ScanSnapshot snapshot = scannedWithCopy();
    snapshot.scanID = "scan-without-copy";
    snapshot.totalFileCount = 1;
    std::erase_if(snapshot.nodes, [](const ScanNode& node) { return node.id == "p2"; });
    snapshot.actions.clear();
    return snapshot;
}

TEST(WorkspaceView, ARefreshAfterACleanupKeepsTheMapOnShowAndSaysSoInTheHeader) {
    test::ScanRunFixture scans;
    scans.settings().setInteger(WorkspaceViewModel::expectedItemsKey("/t/root"), 7);
    WorkspaceView view(scans.services(), standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.show();
    WorkspaceViewModel& model = view.viewModel();
    // This result is delivered without being held, so the first scan completes on its own.
    scans.runner->enqueue({.waits = false, .result = [](const std::string&) { return scannedWithCopy(); }});
    model.startScan("/t/root");
    ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isScanning(); }));
    TreemapPanel& panel = *view.treemapPanel();
    ASSERT_EQ(panel.area(), PanelArea::visualization);
    // Kept to compare identity later: a treemap that was rebuilt would fail even if it looked the
    // same.
    const StorageTreemap* host = panel.host();

    // Without waits = false the runner holds this scan until release(1), which leaves time to look
    // at the running refresh.
    scans.runner->enqueue({.result = [](const std::string&) { return scannedWithoutCopy(); }});
    // Ending the cleanup run is what starts the second scan; the test never asks for one itself.
    model.cleanupRunEnded({"review-g"});
    ASSERT_TRUE(scans.waitForScans(2));
    QApplication::processEvents();
    ASSERT_TRUE(model.scanSession().isRefreshing());
    // The map stays as it was, in the same host; neither the theatre nor the empty state shows.
    EXPECT_EQ(panel.area(), PanelArea::visualization);
    EXPECT_EQ(panel.host(), host);
    EXPECT_FALSE(panel.theaterSlot()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.emptyState()->isVisibleTo(&panel));
    EXPECT_EQ(panel.header().subtitle, "Logische Größe · Doppelklick zoomt in einen Ordner");
    // The header's capsule tells of the refresh and still offers a scan, which would supersede it.
    const HeaderBarContent& header = view.headerBar()->content();
    EXPECT_EQ(header.statusText, "Aktualisierung · 0 Elemente");
    EXPECT_EQ(header.scanAction, HeaderScanAction::repeat);
    // Still the old file count, since the new snapshot has not arrived; after the release it
    // becomes 1.
    EXPECT_EQ(header.labels.at(1).text, "2");
    // Index 1 is the refresh, as index 0 was the first scan. The count 12345 must appear with
    // German grouping, as 12.345.
    scans.runner->calls()[1].progress(test::progressOf(NativeScanStage::enumerating, 12345));
    ASSERT_TRUE(
        waitUntil([&] { return view.headerBar()->content().statusText == "Aktualisierung · 12.345 Elemente"; }));
    EXPECT_EQ(panel.area(), PanelArea::visualization);

    scans.runner->release(1);
    ASSERT_TRUE(waitUntil([&] { return !model.scanSession().isRefreshing(); }));
    EXPECT_EQ(panel.area(), PanelArea::visualization);
    EXPECT_EQ(panel.host(), host);
    EXPECT_EQ(model.viewState().sharedVisibleNodes()->size(), scannedWithoutCopy().nodes.size());
    EXPECT_EQ(view.headerBar()->content().statusText, "Gerade gescannt");
    EXPECT_EQ(view.headerBar()->content().labels.at(1).text, "1");
}

} // namespace
} // namespace quorvane::app
