/*
 * Pins how often WorkspaceViewModel emits changed and when its snapshot revision rises. The
 * assignments tested here notify even if the value stays the same, while the revision rises only
 * for a new snapshot and for the inputs that decide which nodes are visible. The tests count
 * signals with a spy and also read the model from inside a connected slot, because the new state
 * must be in place before observers run. Persistence is checked through the fixture's settings
 * store, which outlives the models built on it.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QSignalSpy>

#include "app_core_fixture.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

TEST(WorkspaceSignals, SameSnapshotTwiceNotifiesTwiceAndRaisesTheRevisionTwice) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);
    const ScanSnapshot snapshot = test::actionFixture();
    model->setSnapshot(snapshot);
    model->setSnapshot(snapshot);
    EXPECT_EQ(spy.count(), 2);
    // Two assignments from a fresh model give exactly 2, so the revision counts assignments and
    // not differences between snapshots.
    EXPECT_EQ(model->snapshotRevision(), 2);
    EXPECT_EQ(model->snapshot().scanID, "scan-fixture");
}

TEST(WorkspaceSignals, EachAssignmentNotifiesOnceAndOnlyTheFilterInputsRaiseTheRevision) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceViewModel&)> assign;
        // Doubles as the expected absolute revision, since each case starts with a new model at
        // revision 0.
        std::int64_t revisionRise;
    };
    // Every assignment repeats the current value: equal values notify too.
    const std::vector<Case> cases{
        {"filterMode", [](WorkspaceViewModel& m) { m.setFilterMode(m.filterMode()); }, 1},
        {"showsFreeSpace", [](WorkspaceViewModel& m) { m.setShowsFreeSpace(m.showsFreeSpace()); }, 1},
        {"selectedCategories", [](WorkspaceViewModel& m) { m.setSelectedCategories(m.selectedCategories()); }, 1},
        {"selectedExtensions", [](WorkspaceViewModel& m) { m.setSelectedExtensions(m.selectedExtensions()); }, 1},
        {"viewMode", [](WorkspaceViewModel& m) { m.setViewMode(m.viewMode()); }, 0},
        {"colorMode", [](WorkspaceViewModel& m) { m.setColorMode(m.colorMode()); }, 0},
        {"showsKPIs", [](WorkspaceViewModel& m) { m.setShowsKPIs(m.showsKPIs()); }, 0},
        {"palette", [](WorkspaceViewModel& m) { m.setPalette(m.palette()); }, 0},
        {"selectedNodeID", [](WorkspaceViewModel& m) { m.setSelectedNodeID(m.selectedNodeID()); }, 0},
        {"zoomRootID", [](WorkspaceViewModel& m) { m.setZoomRootID("n1"); }, 0},
        {"selectedActionIDs", [](WorkspaceViewModel& m) { m.setSelectedActionIDs({}); }, 0},
        {"isScanning", [](WorkspaceViewModel& m) { m.setIsScanning(false); }, 0},
        {"activeRootURL", [](WorkspaceViewModel& m) { m.setActiveRootURL("/data"); }, 0},
        {"aiModel", [](WorkspaceViewModel& m) { m.setAIModel(""); }, 0},
        {"expectedScanItems", [](WorkspaceViewModel& m) { m.setExpectedScanItems(5); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture and model for each case keep the counts independent; with a shared model
        // the four filter inputs alone would already have brought the revision to 4.
        WorkspaceFixture fixture;
        const auto model = fixture.make();
        QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);
        // Observers run inside the notification: they must already see the raised revision, or
        // they would read caches of the old inputs under the new revision.
        std::int64_t seenRevision = -1;
        // The slot runs directly within the emission, before the setter returns. Its variable
        // starts at -1, which no case expects, so a slot that never ran fails the last check even
        // where the rise is 0.
        QObject::connect(model.get(), &WorkspaceViewModel::changed, model.get(),
                         [&] { seenRevision = model->snapshotRevision(); });
        c.assign(*model);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(model->snapshotRevision(), c.revisionRise);
        EXPECT_EQ(seenRevision, c.revisionRise);
    }
}

TEST(WorkspaceSignals, AnObserverOfANewSnapshotReadsItsVisibleNodes) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    // Reads the nodes once before the snapshot arrives, so an empty result kept from this call and
    // wrongly served again would show up in the slot as 0.
    ASSERT_TRUE(model->visibleNodes().empty());
    std::size_t seen = 0;
    QObject::connect(model.get(), &WorkspaceViewModel::changed, model.get(),
                     [&] { seen = model->visibleNodes().size(); });
    model->setSnapshot(test::panelSnapshot());
    // Taken inside the notification; the next line compares it with a read made afterwards, so
    // observers and later callers must see the same list.
    EXPECT_EQ(seen, 7U);
    EXPECT_EQ(seen, model->visibleNodes().size());
}

TEST(WorkspaceSignals, ResetVisualSettingsMakesEightAssignmentsAndKeepsTheRest) {
    WorkspaceFixture fixture;
    const auto model = fixture.make();
    // The eight options up to the free space setting are moved away from their defaults, so the
    // checks after the reset cannot pass by chance. The values set after them must survive it.
    model->setViewMode(TreemapViewMode::sunburst);
    model->setSizeMode(TreemapSizeMode::physical);
    model->setColorMode(TreemapColorMode::risk);
    model->setPalette(AppTheme::TreemapPalette::tiefsee);
    model->setRelationMode(TreemapRelationMode::none);
    model->setLabelMode(TreemapLabelMode::none);
    model->setFilterMode(TreemapFilterMode::review);
    model->setShowsFreeSpace(false);
    model->setShowsKPIs(false);
    model->setShowsMediaPreviews(true);
    model->setSelectedNodeID("n1");
    model->setZoomRootID("z1");
    model->setSelectedCategories({FileCategory::video});
    model->setSelectedExtensions({"mov"});
    model->hoverModel().setHoveredNodeID("h1");
    // Taken after the setup, because the filter mode, free space, category and extension setters
    // above have already raised the revision.
    const std::int64_t revision = model->snapshotRevision();
    // Drops the writes the palette and media preview setters made during the setup, so that the
    // list checked below holds only what the reset writes.
    fixture.settings->clearWrites();

    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);
    model->resetVisualSettings();
    EXPECT_EQ(spy.count(), 8);
    // Of the eight assignments only the filter mode and the free space setting are filter inputs,
    // hence 2 and not 8.
    EXPECT_EQ(model->snapshotRevision(), revision + 2);
    EXPECT_EQ(model->viewMode(), TreemapViewMode::hierarchical);
    EXPECT_EQ(model->sizeMode(), TreemapSizeMode::logical);
    EXPECT_EQ(model->colorMode(), TreemapColorMode::category);
    EXPECT_EQ(model->palette(), AppTheme::TreemapPalette::opsCockpit);
    EXPECT_EQ(model->relationMode(), TreemapRelationMode::duplicates);
    EXPECT_EQ(model->labelMode(), TreemapLabelMode::name);
    EXPECT_EQ(model->filterMode(), TreemapFilterMode::none);
    EXPECT_TRUE(model->showsFreeSpace());
    // Not part of the reset.
    EXPECT_FALSE(model->showsKPIs());
    EXPECT_TRUE(model->showsMediaPreviews());
    EXPECT_EQ(model->selectedNodeID(), "n1");
    EXPECT_EQ(model->zoomRootID(), "z1");
    // Categories and extensions are filter inputs too, yet the reset leaves them alone; assigning
    // them as well would have raised the revision by 4.
    EXPECT_EQ(model->selectedCategories(), std::set<FileCategory>{FileCategory::video});
    EXPECT_EQ(model->selectedExtensions(), std::set<std::string>{"mov"});
    EXPECT_EQ(model->hoverModel().hoveredNodeID(), "h1");
    using W = MemorySettingsStore::Write;
    // The palette is the only one of the eight options that reaches the store, and it is written
    // as its raw value.
    EXPECT_EQ(fixture.settings->writes(), (std::vector<W>{{"viz.palette", "Gedeckt"}}));

    // Already at the defaults: the same eight assignments again.
    model->resetVisualSettings();
    // The spy is not cleared in between, so 8 and 8 make 16, and the revision rises by 2 once more
    // to 4 above the baseline.
    EXPECT_EQ(spy.count(), 16);
    EXPECT_EQ(model->snapshotRevision(), revision + 4);
}

TEST(WorkspaceSignals, PaletteAndMediaPreviewsArePersistedOnEveryAssignment) {
    WorkspaceFixture fixture;
    {
        // This model is gone at the end of the block, so the one made afterwards can take over its
        // values only through the fixture's store.
        const auto model = fixture.make();
        model->setPalette(AppTheme::TreemapPalette::klassisch);
        model->setPalette(AppTheme::TreemapPalette::klassisch);
        model->setShowsMediaPreviews(true);
        model->setShowsMediaPreviews(true);
        model->setViewMode(TreemapViewMode::voronoi);
    }
    using W = MemorySettingsStore::Write;
    // Repeated values are written again, in the order of assignment, and the flag is stored as the
    // text "true". The view mode set last leaves no entry.
    EXPECT_EQ(fixture.settings->writes(), (std::vector<W>{{"viz.palette", "Klassisch"},
                                                          {"viz.palette", "Klassisch"},
                                                          {"viz.mediaPreviews", "true"},
                                                          {"viz.mediaPreviews", "true"}}));
    // The next launch starts from the stored values; other view options start fresh.
    const auto next = fixture.make();
    EXPECT_EQ(next->palette(), AppTheme::TreemapPalette::klassisch);
    EXPECT_TRUE(next->showsMediaPreviews());
    // Voronoi was set on the first model but never stored, so the new model shows the default.
    EXPECT_EQ(next->viewMode(), TreemapViewMode::hierarchical);
}

} // namespace
} // namespace quorvane::app
