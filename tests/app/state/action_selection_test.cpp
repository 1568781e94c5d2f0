/*
 * Checks how a snapshot's actions are sorted into lists, selected, added up as savings and dropped
 * after a cleanup run. Each test builds a model from a snapshot, mostly the shared fixture with
 * eight actions, then changes the selection and reads the lists, the sum and the caption. The
 * selection is a set of identifiers that may name no existing action; the lists resolve it against
 * the snapshot. Where notifications matter, a spy created after the setup counts them, so the
 * order of setup and spy is part of the test.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QSignalSpy>

#include "app_core_fixture.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/scan/sparse_copies_fixture.h"
#include "engine/support/cancellation.h"
#include "home_trash.h"

namespace quorvane::app {
namespace {

using test::ids;
using test::WorkspaceFixture;
using V = std::vector<std::string>;
using IdSet = std::set<std::string>;

TEST(ActionLists, EveryListOverTheFixture) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // Five of the eight actions can be executed; the other three are advisories. The lists follow
    // the snapshot's order, not the size of the savings.
    EXPECT_EQ(ids(model->actionSelection().executableActions()),
              (V{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}));
    EXPECT_EQ(ids(model->actionSelection().advisoryActions()),
              (V{"advisory-cold-a", "advisory-outlier-b", "advisory-x-advisory-cold-"}));
    // Passing false hides only advisory-cold-a. The last action has "advisory-cold-" in the middle
    // of its identifier and stays, so a match anywhere in the identifier would be wrong.
    EXPECT_EQ(ids(model->actionSelection().visibleAdvisoryActions(false)),
              (V{"advisory-outlier-b", "advisory-x-advisory-cold-"}));
    EXPECT_EQ(ids(model->actionSelection().visibleAdvisoryActions(true)),
              (V{"advisory-cold-a", "advisory-outlier-b", "advisory-x-advisory-cold-"}));
    // exact-dir-pair is a duplicate finding, yet it is in neither of the two cleanup lists that
    // follow. exact-file-single is the reverse: no finding, but among the other cleanups.
    EXPECT_EQ(ids(model->actionSelection().duplicateFindingActions()), (V{"exact-dir-pair", "probable-file"}));
    EXPECT_EQ(ids(model->actionSelection().duplicateCleanupActions()), (V{"probable-file"}));
    EXPECT_EQ(ids(model->actionSelection().otherCleanupActions()), (V{"kindless", "exact-file-single", "reclaimable"}));
    // A new model starts with all executable actions of this fixture selected.
    EXPECT_EQ(ids(model->actionSelection().selectedActions()), ids(model->actionSelection().executableActions()));
    // Copies of the whole actions, not just their identifiers.
    EXPECT_EQ(model->actionSelection().duplicateFindingActions()[0], model->scanSession().snapshot().actions[2]);
}

TEST(ActionLists, SelectedSavingsAndCaption) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // One summand for each executable action, 1500 in all; the advisories add nothing.
    EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), 100 + 200 + 300 + 400 + 500);
    EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), "erwartete Einsparung");

    model->actionSelection().setSelectedActionIDs({});
    // With nothing selected the sum is 0 and the caption falls back to the one for logical
    // overlap.
    EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), 0);
    EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), "logische Überschneidung");

    // Only logical-overlap actions (kindless, exact-dir-pair), plus an identifier of no action.
    model->actionSelection().setSelectedActionIDs({"kindless", "exact-dir-pair", "gone"});
    // kindless brings 100 and exact-dir-pair 300; "gone" matches no action and adds nothing, nor
    // does it appear in the selected actions.
    EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), 400);
    EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), "logische Überschneidung");
    EXPECT_EQ(ids(model->actionSelection().selectedActions()), (V{"kindless", "exact-dir-pair"}));

    model->actionSelection().setSelectedActionIDs({"kindless", "exact-dir-pair", "reclaimable"});
    // One action with a different savings basis, here reclaimable, is enough to change the caption
    // for the whole selection.
    EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), "erwartete Einsparung");
}

TEST(ActionLists, SelectedSavingsSaturate) {
    WorkspaceFixture fixture;
    ScanSnapshot snapshot = test::actionFixture();
    // The sum is also capped by the scope's space. Raising that to the maximum takes the cap out
    // of play, so the test reaches the addition itself.
    snapshot.scannedAllocatedBytes = std::numeric_limits<std::int64_t>::max();
    snapshot.actions[0].savingsExpectedBytes = std::numeric_limits<std::int64_t>::max();
    // Two maxima together exceed 64 bits; the sum must stop at the maximum instead of wrapping to
    // a negative number.
    snapshot.actions[1].savingsExpectedBytes = std::numeric_limits<std::int64_t>::max();
    const auto model = fixture.make(snapshot);
    EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), std::numeric_limits<std::int64_t>::max());
}

// Actions can cover the same bytes (a cache folder holding a group of copies), so their sum may pass
// the space of the scope; counted once, the selection frees no more than the scope holds.
TEST(ActionLists, NestedActionsSaveNoMoreThanTheScope) {
    struct Case {
        const char* name;
        std::set<std::string> selection;
        std::int64_t savings;
        const char* caption;
    };
    // The scope holds 1000 bytes. Folder and group would add up to 1600, folder and overlap to
    // 1700, and both must come out as 1000. Selected alone, the smaller actions keep their own 600
    // and 700, so the cap does not touch them.
    const Case cases[] = {
        {"the folder and the group inside it", {"cache", "copies"}, 1000, "erwartete Einsparung"},
        {"the group alone", {"copies"}, 600, "erwartete Einsparung"},
        {"a logical overlap inside the folder", {"cache", "overlap"}, 1000, "erwartete Einsparung"},
        {"the logical overlap alone", {"overlap"}, 700, "logische Überschneidung"},
    };
    for (const Case& c : cases) {
        WorkspaceFixture fixture;
        ScanSnapshot snapshot = test::actionFixture();
        snapshot.scannedAllocatedBytes = 1000;
        snapshot.actions = {
            test::action("cache", ActionVerificationKind::reclaimableDirectory, 1, 1000),
            test::action("copies", ActionVerificationKind::exactFile, 2, 600),
            test::action("overlap", ActionVerificationKind::exactDirectory, 2, 700, SavingsBasis::logicalOverlap)};
        // Every copy of both groups lies in the cache folder.
        for (NextBestAction& action : snapshot.actions) {
            for (ActionTarget& target : action.targets) {
                // Moves the targets of the other two actions below the cache folder, each under
                // its own name; the cache action keeps its path.
                if (action.id != "cache") target.pathHint = "/data/cache-t0/" + target.id;
            }
        }
        const auto model = fixture.make(snapshot);
        model->actionSelection().setSelectedActionIDs(c.selection);
        EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), c.savings) << c.name;
        EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), c.caption) << c.name;
    }
}

// A real scan of three 8 GiB sparse images (64 KiB of data each, also three identical folders) and
// an ordinary pair: the preselected actions' expected savings stay within the scope's space.
TEST(ActionLists, SparseImagesScannedForRealSaveWithinTheScope) {
    quorvane::test::TempTree tree;
    const quorvane::test::SparseCopiesTree built = quorvane::test::buildSparseCopiesTree(tree);
    // Without holes the images would really occupy their 8 GiB each, and the comparison of
    // apparent and allocated size would show nothing.
    if (!quorvane::test::isSparse(built)) {
        GTEST_SKIP() << "the temporary file system keeps no holes";
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), quorvane::test::scanOptions(), token);
    WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    ASSERT_FALSE(model->actionSelection().selectedActions().empty());

    std::int64_t sum = 0;
    for (const NextBestAction& action : model->actionSelection().selectedActions()) {
        // Every preselected action must rest on a physical estimate. Going by apparent size, three
        // 8 GiB images would promise many gigabytes where only 64 KiB of data each is stored.
        EXPECT_EQ(action.savingsBasis, SavingsBasis::physicalEstimate) << action.id;
        sum += action.savingsExpectedBytes;
    }
    EXPECT_LE(sum, snapshot.scannedAllocatedBytes); // the actions' own figures
    // The model may report less than the plain sum, since actions can cover the same bytes, but
    // never more.
    EXPECT_LE(model->actionSelection().selectedSavingsBytes(), sum);
    EXPECT_LE(model->actionSelection().selectedSavingsBytes(), snapshot.scannedAllocatedBytes);
    EXPECT_EQ(model->actionSelection().selectedSavingsCaption(), "erwartete Einsparung");
}

TEST(ActionSelection, ToggleIgnoresAdvisoriesAndFlipsOthers) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // Kept as the reference: both the refused toggle and the double toggle must end at this set.
    const IdSet initial = model->actionSelection().selectedActionIDs();
    test::ConcernChanges spy(*model);

    model->actionSelection().toggleAction(model->scanSession().snapshot().actions[5]); // advisory-cold-a
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), initial);
    // A refused toggle sends no notification either.
    EXPECT_EQ(spy.count(), 0);

    // A copy, so the same action can be passed twice regardless of what the model does with its
    // snapshot in between.
    const NextBestAction kindless = model->scanSession().snapshot().actions[0];
    model->actionSelection().toggleAction(kindless);
    EXPECT_FALSE(model->actionSelection().selectedActionIDs().contains("kindless"));
    model->actionSelection().toggleAction(kindless);
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), initial);
    // One notification for each of the two effective toggles.
    EXPECT_EQ(spy.count(), 2);
    // Changing the selection leaves the view's revision alone, in contrast to a cleanup run, which
    // raises it.
    EXPECT_EQ(model->viewState().revision(), 0);
}

TEST(ActionSelection, SelectAllTakesExecutableActionsAndDropsStrangers) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // Begins with an unknown identifier and an advisory, so the result shows that "all" replaces
    // the selection instead of adding to it.
    model->actionSelection().setSelectedActionIDs({"gone", "advisory-cold-a"});
    test::ConcernChanges spy(*model);
    model->actionSelection().selectAllActions();
    // The whole replacement counts as one change, not one per identifier.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model->actionSelection().selectedActionIDs(),
              (IdSet{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}));
}

// A group naming a copy in a trash would be refused: neither a new snapshot nor "all" selects it.
TEST(ActionSelection, AGroupWithACopyInATrashStartsUnselectedAndAllLeavesItOut) {
    app::test::HomeTrash home;
    ScanSnapshot snapshot = test::actionFixture();
    for (NextBestAction& action : snapshot.actions) {
        // Only the last target is moved into the trash; a single such copy is enough to rule out
        // the whole group.
        if (action.id == "exact-dir-pair") action.targets.back().pathHint = home.trash + "/files/album";
    }
    // The static function needs no model; the button's path through selectAllActions must give the
    // same four identifiers.
    EXPECT_EQ(ActionSelection::selectableActionIDs(snapshot),
              (IdSet{"kindless", "exact-file-single", "probable-file", "reclaimable"}));
    WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    model->actionSelection().selectAllActions();
    EXPECT_EQ(model->actionSelection().selectedActionIDs(),
              (IdSet{"kindless", "exact-file-single", "probable-file", "reclaimable"}));
}

TEST(ActionSelection, ACleanupRunDropsItsCompletedActionsFromSnapshotAndSelection) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    model->actionSelection().setSelectedActionIDs({"kindless", "probable-file", "reclaimable", "gone"});
    // Index 3 is probable-file, the action completed below, so the sheet shows an action that is
    // about to leave the snapshot.
    model->actionSelection().setPresentedAction(model->scanSession().snapshot().actions[3]);
    model->actionSelection().setIsBatchPlanPresented(true);
    const auto nodes = model->scanSession().snapshot().nodes.size();
    const std::int64_t revision = model->viewState().revision();
    test::ConcernChanges spy(*model);

    // The list names one action twice and includes an advisory that was not selected; neither may
    // upset the removal.
    model->cleanupRunEnded({"probable-file", "advisory-cold-a", "probable-file"});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(model->viewState().revision(), revision);
    // Eight actions minus two leaves six, in their old order.
    EXPECT_EQ(ids(model->scanSession().snapshot().actions),
              (V{"kindless", "exact-file-single", "exact-dir-pair", "reclaimable", "advisory-outlier-b",
                 "advisory-x-advisory-cold-"}));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-fixture");
    // Only the action list shrinks; the scan's identifier and its nodes are carried over.
    EXPECT_EQ(model->scanSession().snapshot().nodes.size(), nodes);
    // Just the completed identifier leaves the selection. "gone" stays, so the set is not checked
    // against the remaining actions here.
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), (IdSet{"kindless", "reclaimable", "gone"}));
    // The open sheets stay as they were.
    ASSERT_TRUE(model->actionSelection().presentedAction().has_value());
    EXPECT_EQ(model->actionSelection().presentedAction()->id, "probable-file");
    EXPECT_TRUE(model->actionSelection().isBatchPlanPresented());
}

TEST(ActionSelection, ACleanupRunWithNothingOrStrangersCompleted) {
    // A snapshot handed in was scanned by no scan of this run: there is nothing to scan again.
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    test::ConcernChanges spy(*model);

    // An empty list ends the run without any notification or new revision.
    model->cleanupRunEnded({});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model->viewState().revision(), 0);

    const IdSet selection = model->actionSelection().selectedActionIDs();
    // Unknown identifiers still count as a run that completed something: two notifications and a
    // higher revision, although no action is removed and the selection stays the same.
    model->cleanupRunEnded({"unknown-1", "unknown-2"});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(model->viewState().revision(), 0);
    EXPECT_EQ(model->scanSession().snapshot().actions.size(), 8u);
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), selection);
}

} // namespace
} // namespace quorvane::app
