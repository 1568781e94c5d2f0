/*
 * Checks how WorkspaceViewModel divides a snapshot's actions into lists, adds up the savings of
 * the selected ones, and updates selection and snapshot when actions are toggled or a cleanup run
 * ends. Most tests build the model over actionFixture, so expected names, positions and sums come
 * from there; one scans a real tree instead. A new model starts with the executable actions
 * selected, and tests that need another selection set it first. Where signals are counted, the spy
 * is created after that setup, so that only the step under test is counted.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QSignalSpy>

#include "app_core_fixture.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/scan/sparse_copies_fixture.h"
#include "engine/support/cancellation.h"

namespace quorvane::app {
namespace {

using test::ids;
using test::WorkspaceFixture;
using V = std::vector<std::string>;
using IdSet = std::set<std::string>;

TEST(ActionLists, EveryListOverTheFixture) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // Everything but the advisories is executable, including the action without a verification
    // kind. The order is that of the snapshot.
    EXPECT_EQ(ids(model->executableActions()),
              (V{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}));
    EXPECT_EQ(ids(model->advisoryActions()), (V{"advisory-cold-a", "advisory-outlier-b", "advisory-x-advisory-cold-"}));
    // The last identifier contains "advisory-cold-" but does not begin with it, and it stays
    // visible. Looking for the text anywhere in the identifier would hide it wrongly.
    EXPECT_EQ(ids(model->visibleAdvisoryActions(false)), (V{"advisory-outlier-b", "advisory-x-advisory-cold-"}));
    EXPECT_EQ(ids(model->visibleAdvisoryActions(true)),
              (V{"advisory-cold-a", "advisory-outlier-b", "advisory-x-advisory-cold-"}));
    // A finding needs more than one copy: exact-file-single has one target and is left out.
    EXPECT_EQ(ids(model->duplicateFindingActions()), (V{"exact-dir-pair", "probable-file"}));
    EXPECT_EQ(ids(model->duplicateCleanupActions()), (V{"probable-file"}));
    // The two cleanup lists do not add up to the executable actions: exact-dir-pair is a duplicate
    // finding but appears in neither of them.
    EXPECT_EQ(ids(model->otherCleanupActions()), (V{"kindless", "exact-file-single", "reclaimable"}));
    // Nothing has been selected by hand yet, so this is the selection a new model starts with.
    EXPECT_EQ(ids(model->selectedActions()), ids(model->executableActions()));
    // Copies of the whole actions, not just their identifiers.
    EXPECT_EQ(model->duplicateFindingActions()[0], model->snapshot().actions[2]);
}

TEST(ActionLists, SelectedSavingsAndCaption) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    EXPECT_EQ(model->selectedSavingsBytes(), 100 + 200 + 300 + 400 + 500);
    EXPECT_EQ(model->selectedSavingsCaption(), "erwartete Einsparung");

    model->setSelectedActionIDs({});
    EXPECT_EQ(model->selectedSavingsBytes(), 0);
    EXPECT_EQ(model->selectedSavingsCaption(), "logische Überschneidung");

    // Only logical-overlap actions (kindless, exact-dir-pair), plus an identifier of no action.
    model->setSelectedActionIDs({"kindless", "exact-dir-pair", "gone"});
    // 100 for kindless plus 300 for exact-dir-pair. The unknown identifier adds nothing and does
    // not show up among the selected actions.
    EXPECT_EQ(model->selectedSavingsBytes(), 400);
    EXPECT_EQ(model->selectedSavingsCaption(), "logische Überschneidung");
    EXPECT_EQ(ids(model->selectedActions()), (V{"kindless", "exact-dir-pair"}));

    model->setSelectedActionIDs({"kindless", "exact-dir-pair", "reclaimable"});
    // One action with a physical estimate, here reclaimable, is enough to change the caption for
    // the whole selection.
    EXPECT_EQ(model->selectedSavingsCaption(), "erwartete Einsparung");
}

TEST(ActionLists, SelectedSavingsSaturate) {
    WorkspaceFixture fixture;
    ScanSnapshot snapshot = test::actionFixture();
    // The scope is raised as well, because savings are held to it and a smaller scope would hide
    // whether the addition itself saturates.
    snapshot.scannedAllocatedBytes = std::numeric_limits<std::int64_t>::max();
    snapshot.actions[0].savingsExpectedBytes = std::numeric_limits<std::int64_t>::max();
    // Two values at the maximum cannot be added in 64 bits, so the sum has to stop at the maximum
    // instead of overflowing.
    snapshot.actions[1].savingsExpectedBytes = std::numeric_limits<std::int64_t>::max();
    const auto model = fixture.make(snapshot);
    EXPECT_EQ(model->selectedSavingsBytes(), std::numeric_limits<std::int64_t>::max());
}

// Actions can cover the same bytes, so their sum may pass the space of the scope: an expected
// saving is held to the scope's allocated bytes, a pure logical overlap is left whole.
TEST(ActionLists, ExpectedSavingsNeverExceedTheScope) {
    struct Case {
        const char* name;
        std::int64_t scope;
        std::set<std::string> selection;
        std::int64_t savings;
        const char* caption;
    };
    // The sums behind the rows: 200 + 400 = 600 fits a scope of 1000 but is cut to 500 by a scope
    // of 500. The purely logical 100 + 300 = 400 passes a scope of 300 unchanged. The mixed 100 +
    // 500 = 600 is cut to 300, since one physical estimate makes the limit apply to the whole sum.
    const Case cases[] = {
        {"all, above the scope",
         1000,
         {"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"},
         1000,
         "erwartete Einsparung"},
        {"physical only, within the scope", 1000, {"exact-file-single", "probable-file"}, 600, "erwartete Einsparung"},
        {"physical only, above the scope", 500, {"exact-file-single", "probable-file"}, 500, "erwartete Einsparung"},
        {"logical overlap only", 300, {"kindless", "exact-dir-pair"}, 400, "logische Überschneidung"},
        {"mixed, above the scope", 300, {"kindless", "reclaimable"}, 300, "erwartete Einsparung"},
        {"an empty scope", 0, {"reclaimable"}, 0, "erwartete Einsparung"},
    };
    for (const Case& c : cases) {
        // Each case gets its own fixture and so its own temporary tree, which keeps the cases
        // independent.
        WorkspaceFixture fixture;
        ScanSnapshot snapshot = test::actionFixture();
        snapshot.scannedAllocatedBytes = c.scope;
        const auto model = fixture.make(snapshot);
        model->setSelectedActionIDs(c.selection);
        EXPECT_EQ(model->selectedSavingsBytes(), c.savings) << c.name;
        // The caption depends on the kind of savings selected and not on the amount: it stays the
        // same when the limit leaves 0 bytes.
        EXPECT_EQ(model->selectedSavingsCaption(), c.caption) << c.name;
    }
}

// A real scan of three 8 GiB sparse images (64 KiB of data each, also three identical folders) and
// an ordinary pair: the preselected actions' expected savings stay within the scope's space.
TEST(ActionLists, SparseImagesScannedForRealSaveWithinTheScope) {
    quorvane::test::TempTree tree;
    const quorvane::test::SparseCopiesTree built = quorvane::test::buildSparseCopiesTree(tree);
    // Without holes the images would take up their full length, and the gap between logical and
    // allocated size that this test relies on would be missing.
    if (!quorvane::test::isSparse(built)) {
        GTEST_SKIP() << "the temporary file system keeps no holes";
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), quorvane::test::scanOptions(), token);
    WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    // Without this check an empty selection would skip the loop and pass the comparisons of the
    // sums with nothing tested.
    ASSERT_FALSE(model->selectedActions().empty());

    std::int64_t sum = 0;
    for (const NextBestAction& action : model->selectedActions()) {
        EXPECT_EQ(action.savingsBasis, SavingsBasis::physicalEstimate) << action.id;
        sum += action.savingsExpectedBytes;
    }
    EXPECT_LE(sum, snapshot.scannedAllocatedBytes); // the actions' own figures, before any holding
    // Equality shows that the limit took nothing away: the actions' own estimates already fit the
    // scope.
    EXPECT_EQ(model->selectedSavingsBytes(), sum);
    EXPECT_LE(model->selectedSavingsBytes(), snapshot.scannedAllocatedBytes);
    EXPECT_EQ(model->selectedSavingsCaption(), "erwartete Einsparung");
}

TEST(ActionSelection, ToggleIgnoresAdvisoriesAndFlipsOthers) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    const IdSet initial = model->selectedActionIDs();
    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);

    model->toggleAction(model->snapshot().actions[5]); // advisory-cold-a
    EXPECT_EQ(model->selectedActionIDs(), initial);
    // A toggle that is ignored must also stay silent, so that listeners are not told of a change
    // that did not happen.
    EXPECT_EQ(spy.count(), 0);

    const NextBestAction kindless = model->snapshot().actions[0];
    model->toggleAction(kindless);
    EXPECT_FALSE(model->selectedActionIDs().contains("kindless"));
    model->toggleAction(kindless);
    EXPECT_EQ(model->selectedActionIDs(), initial);
    EXPECT_EQ(spy.count(), 2);
    // Two signals were sent, yet the revision is unchanged: it follows the snapshot, not the
    // selection.
    EXPECT_EQ(model->snapshotRevision(), 0);
}

TEST(ActionSelection, SelectAllTakesExecutableActionsAndDropsStrangers) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // The selection takes identifiers without checking them, even an unknown one and an advisory.
    // Selecting all then replaces the set instead of adding to it, which is how both disappear.
    model->setSelectedActionIDs({"gone", "advisory-cold-a"});
    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);
    model->selectAllActions();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model->selectedActionIDs(),
              (IdSet{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}));
}

TEST(ActionSelection, ACleanupRunDropsItsCompletedActionsFromSnapshotAndSelection) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    model->setSelectedActionIDs({"kindless", "probable-file", "reclaimable", "gone"});
    // This is probable-file, one of the actions completed below, so the test can see what happens
    // to an open sheet whose action leaves the snapshot.
    model->setPresentedAction(model->snapshot().actions[3]);
    model->setIsBatchPlanPresented(true);
    const auto nodes = model->snapshot().nodes.size();
    const std::int64_t revision = model->snapshotRevision();
    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);

    // Names one action twice and one that was not selected. The repetition must do no harm, and
    // the unselected action must leave the snapshot all the same.
    model->cleanupRunEnded({"probable-file", "advisory-cold-a", "probable-file"});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(model->snapshotRevision(), revision);
    EXPECT_EQ(ids(model->snapshot().actions), (V{"kindless", "exact-file-single", "exact-dir-pair", "reclaimable",
                                                 "advisory-outlier-b", "advisory-x-advisory-cold-"}));
    EXPECT_EQ(model->snapshot().scanID, "scan-fixture");
    EXPECT_EQ(model->snapshot().nodes.size(), nodes);
    // Only the completed identifier is taken out. The unknown "gone" stays, because this step does
    // not tidy the selection as selecting all does.
    EXPECT_EQ(model->selectedActionIDs(), (IdSet{"kindless", "reclaimable", "gone"}));
    // The open sheets stay as they were.
    ASSERT_TRUE(model->presentedAction().has_value());
    // The action is no longer in the snapshot but can still be read here, so an open sheet does
    // not lose what it shows.
    EXPECT_EQ(model->presentedAction()->id, "probable-file");
    EXPECT_TRUE(model->isBatchPlanPresented());
}

TEST(ActionSelection, ACleanupRunWithNothingOrStrangersCompleted) {
    // A snapshot handed in was scanned by no scan of this run: there is nothing to scan again.
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    QSignalSpy spy(model.get(), &WorkspaceViewModel::changed);

    // An empty list means that nothing was completed: no signal is sent and the revision stays at
    // 0.
    model->cleanupRunEnded({});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model->snapshotRevision(), 0);

    const IdSet selection = model->selectedActionIDs();
    model->cleanupRunEnded({"unknown-1", "unknown-2"});
    // Unknown identifiers count as a completed run, unlike the empty list. The revision rises and
    // both signals are sent although the eight actions and the selection stay the same.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(model->snapshotRevision(), 0);
    EXPECT_EQ(model->snapshot().actions.size(), 8u);
    EXPECT_EQ(model->selectedActionIDs(), selection);
}

} // namespace
} // namespace quorvane::app
