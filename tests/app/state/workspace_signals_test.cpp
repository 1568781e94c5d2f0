/*
 * Checks how the workspace view model reports change. Setters notify on every call, with no test
 * for equality, while a separate revision counter moves for the inputs that decide which nodes are
 * visible, because cached results are tied to it. The tests make a model from a new
 * WorkspaceFixture, attach a spy or an observer once construction is over, call setters and
 * compare the counts. The settings store stays with the fixture, so it logs each write and can
 * hand stored values to a second model.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QSignalSpy>

#include "app_core_fixture.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// setSnapshot does not compare old and new. Storing an identical snapshot still costs a
// notification and a new revision, so a caller that wants to spare observers has to compare for
// itself.
TEST(WorkspaceSignals, SameSnapshotTwiceNotifiesTwiceAndRaisesTheRevisionTwice) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    test::ConcernChanges spy(*model);
    const ScanSnapshot snapshot = test::actionFixture();
    model->scanSession().setSnapshot(snapshot);
    model->scanSession().setSnapshot(snapshot);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(model->viewState().revision(), 2);
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-fixture");
}

TEST(WorkspaceSignals, EachAssignmentNotifiesOnceAndOnlyTheFilterInputsRaiseTheRevision) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceViewModel&)> assign;
        // Checked against the absolute revision, not a difference. That works because the case
        // runs on a new model, whose revision starts at 0.
        std::int64_t revisionRise;
    };
    // Every assignment repeats the current value: equal values notify too.
    const std::vector<Case> cases{
        {"filterMode", [](WorkspaceViewModel& m) { m.viewState().setFilterMode(m.viewState().filterMode()); }, 1},
        {"showsFreeSpace",
         [](WorkspaceViewModel& m) { m.viewState().setShowsFreeSpace(m.viewState().showsFreeSpace()); }, 1},
        {"selectedCategories",
         [](WorkspaceViewModel& m) { m.viewState().setSelectedCategories(m.viewState().selectedCategories()); }, 1},
        {"selectedExtensions",
         [](WorkspaceViewModel& m) { m.viewState().setSelectedExtensions(m.viewState().selectedExtensions()); }, 1},
        {"viewMode", [](WorkspaceViewModel& m) { m.viewState().setViewMode(m.viewState().viewMode()); }, 0},
        {"colorMode", [](WorkspaceViewModel& m) { m.viewState().setColorMode(m.viewState().colorMode()); }, 0},
        {"showsKPIs", [](WorkspaceViewModel& m) { m.viewState().setShowsKPIs(m.viewState().showsKPIs()); }, 0},
        {"palette", [](WorkspaceViewModel& m) { m.viewState().setPalette(m.viewState().palette()); }, 0},
        {"selectedNodeID",
         [](WorkspaceViewModel& m) { m.viewState().setSelectedNodeID(m.viewState().selectedNodeID()); }, 0},
        {"zoomRootID", [](WorkspaceViewModel& m) { m.viewState().setZoomRootID("n1"); }, 0},
        {"selectedActionIDs", [](WorkspaceViewModel& m) { m.actionSelection().setSelectedActionIDs({}); }, 0},
        {"isScanning", [](WorkspaceViewModel& m) { m.scanSession().setIsScanning(false); }, 0},
        {"activeRootPath", [](WorkspaceViewModel& m) { m.scanSession().setActiveRootPath("/data"); }, 0},
        {"aiModel", [](WorkspaceViewModel& m) { m.advisor().setAIModel(""); }, 0},
        {"expectedScanItems", [](WorkspaceViewModel& m) { m.scanSession().setExpectedScanItems(5); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is made anew inside the loop: counts and revision start at 0, and a
        // persisted value such as the palette cannot reach the next case.
        WorkspaceFixture fixture;
        const auto model = fixture.make();
        // One spy listens to all the parts the table touches, so a count of 1 also rules out a
        // second signal from another part.
        test::ConcernChanges spy(*model);
        // Observers run inside the notification: they must already see the raised revision, or
        // they would read caches of the old inputs under the new revision.
        std::int64_t seenRevision = -1;
        test::onAnyConcernChange(*model, model.get(), [&] { seenRevision = model->viewState().revision(); });
        c.assign(*model);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(model->viewState().revision(), c.revisionRise);
        // The start value of -1 matters for the cases that expect 0: they fail too if the observer
        // never ran.
        EXPECT_EQ(seenRevision, c.revisionRise);
    }
}

// The observer reads the node list in the middle of the notification. The new snapshot and the
// raised revision must both be in place by then, or the lookup would answer with the empty list
// cached before.
TEST(WorkspaceSignals, AnObserverOfANewSnapshotReadsItsVisibleNodes) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    ASSERT_TRUE(model->viewState().visibleNodes().empty());
    std::size_t seen = 0;
    test::onAnyConcernChange(*model, model.get(), [&] { seen = model->viewState().visibleNodes().size(); });
    model->scanSession().setSnapshot(test::panelSnapshot());
    EXPECT_EQ(seen, 7U);
    // A second read after the notification must agree with the one made inside it, so the early
    // read did not leave a wrong list in the cache.
    EXPECT_EQ(seen, model->viewState().visibleNodes().size());
}

// Sets values that differ from the defaults first, so that each check below can tell a reset
// option from an untouched one.
TEST(WorkspaceSignals, ResetVisualSettingsMakesEightAssignmentsAndKeepsTheRest) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    model->viewState().setViewMode(TreemapViewMode::sunburst);
    model->viewState().setSizeMode(TreemapSizeMode::physical);
    model->viewState().setColorMode(TreemapColorMode::risk);
    model->viewState().setPalette(AppTheme::TreemapPalette::tiefsee);
    model->viewState().setRelationMode(TreemapRelationMode::none);
    model->viewState().setLabelMode(TreemapLabelMode::none);
    model->viewState().setFilterMode(TreemapFilterMode::review);
    model->viewState().setShowsFreeSpace(false);
    model->viewState().setShowsKPIs(false);
    model->viewState().setShowsMediaPreviews(true);
    model->viewState().setSelectedNodeID("n1");
    model->viewState().setZoomRootID("z1");
    model->viewState().setSelectedCategories({FileCategory::video});
    model->viewState().setSelectedExtensions({"mov"});
    model->viewState().hoverModel().setHoveredNodeID("h1");
    // Taken after the setup, whose filter mode, free space, category and extension assignments
    // have already raised the revision.
    const std::int64_t revision = model->viewState().revision();
    // Drops the palette and media preview writes made by the setup, which leaves the log to the
    // reset alone.
    fixture.settings->clearWrites();

    test::ConcernChanges spy(*model);
    model->viewState().resetVisualSettings();
    EXPECT_EQ(spy.count(), 8);
    // Of the eight assignments only the filter mode and the free space switch are filter inputs,
    // hence 2 and not 8.
    EXPECT_EQ(model->viewState().revision(), revision + 2);
    EXPECT_EQ(model->viewState().viewMode(), TreemapViewMode::hierarchical);
    EXPECT_EQ(model->viewState().sizeMode(), TreemapSizeMode::logical);
    EXPECT_EQ(model->viewState().colorMode(), TreemapColorMode::category);
    EXPECT_EQ(model->viewState().palette(), AppTheme::TreemapPalette::opsCockpit);
    EXPECT_EQ(model->viewState().relationMode(), TreemapRelationMode::duplicates);
    EXPECT_EQ(model->viewState().labelMode(), TreemapLabelMode::name);
    EXPECT_EQ(model->viewState().filterMode(), TreemapFilterMode::none);
    EXPECT_TRUE(model->viewState().showsFreeSpace());
    // Not part of the reset.
    EXPECT_FALSE(model->viewState().showsKPIs());
    EXPECT_TRUE(model->viewState().showsMediaPreviews());
    EXPECT_EQ(model->viewState().selectedNodeID(), "n1");
    EXPECT_EQ(model->viewState().zoomRootID(), "z1");
    EXPECT_EQ(model->viewState().selectedCategories(), std::set<FileCategory>{FileCategory::video});
    EXPECT_EQ(model->viewState().selectedExtensions(), std::set<std::string>{"mov"});
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), "h1");
    using W = MemorySettingsStore::Write;
    // The palette is the one persisted option among the eight. Its stored text, not the
    // enumerator's name, is what a later start reads.
    EXPECT_EQ(fixture.settings->writes(), (std::vector<W>{{"viz.palette", "Gedeckt"}}));

    // Already at the defaults: the same eight assignments again.
    model->viewState().resetVisualSettings();
    // The spy keeps counting from the first reset: 8 + 8 = 16.
    EXPECT_EQ(spy.count(), 16);
    EXPECT_EQ(model->viewState().revision(), revision + 4);
}

TEST(WorkspaceSignals, PaletteAndMediaPreviewsArePersistedOnEveryAssignment) {
    WorkspaceFixture fixture;
    {
        // The inner scope destroys this model before the next one is made. The two share nothing
        // but the fixture, so what the second one knows came through the settings.
        const auto model = fixture.make();
        model->viewState().setPalette(AppTheme::TreemapPalette::klassisch);
        model->viewState().setPalette(AppTheme::TreemapPalette::klassisch);
        model->viewState().setShowsMediaPreviews(true);
        model->viewState().setShowsMediaPreviews(true);
        // The counterpart to the calls above: a view mode leaves no entry in the write log.
        model->viewState().setViewMode(TreemapViewMode::voronoi);
    }
    using W = MemorySettingsStore::Write;
    EXPECT_EQ(fixture.settings->writes(), (std::vector<W>{{"viz.palette", "Klassisch"},
                                                          {"viz.palette", "Klassisch"},
                                                          {"viz.mediaPreviews", "true"},
                                                          {"viz.mediaPreviews", "true"}}));
    // The next launch starts from the stored values; other view options start fresh.
    const auto next = fixture.make();
    EXPECT_EQ(next->viewState().palette(), AppTheme::TreemapPalette::klassisch);
    EXPECT_TRUE(next->viewState().showsMediaPreviews());
    EXPECT_EQ(next->viewState().viewMode(), TreemapViewMode::hierarchical);
}

} // namespace
} // namespace quorvane::app
