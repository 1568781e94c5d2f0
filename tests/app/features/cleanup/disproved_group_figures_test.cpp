/*
 * Builds a real temporary tree, scans it into a workspace view model and runs cleanup sheets over
 * the groups found, checking what a full comparison does to the figures, the action list and the
 * selection. The sheets prepare their plans in the background and report a disproved group to the
 * view model through a callback, so the tests poll for the end state instead of reading it
 * straight after starting. That callback holds the model and not the sheet, which lets several
 * cases destroy the sheet mid-proof and still expect the result. Single plan, combined plan and
 * quick cleanup sheets are covered, along with refusals that must leave everything as it was. The
 * subtitle wording for the mix of groups is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/core/background_run.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/quick_cleanup_sheet_state.h"
#include "app/services/cleanup_runner.h"
#include "engine/scan/native_file_scanner.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"
#include "support/sampled_pair_tree.h"

namespace quorvane::app {
namespace {

using test::ScanRunFixture;
using test::waitUntil;

// A real tree scanned at the quick depth: a pair hashed whole, a folder pair, and a pair the scan
// only sampled that differs in one byte. The figures count the sampled pair apart from the start,
// and once a sheet's full comparison proves it different it leaves the figures and the band.

const KPIValue* figureTile(const ScanSnapshot& snapshot, std::string_view id) {
    const auto it =
        std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(), [id](const KPIValue& k) { return k.id == id; });
    // The pointer leads into the snapshot's own vector, so tests copy a value they want to compare
    // later and look the tile up again after a change. A null result means the tile is not shown
    // at all, which differs from a tile with the value 0.
    return it == snapshot.kpis.end() ? nullptr : &*it;
}

// Hands back a copy, so an action picked before a proof can still be used for its id once the
// snapshot no longer lists it.
std::optional<NextBestAction> firstOfKind(const ScanSnapshot& snapshot, ActionVerificationKind kind) {
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind == kind) return action;
    }
    return std::nullopt;
}

// The member order matters, because members are initialised from top to bottom: the language is
// set before the tree and the scan, and the pairs are written into a tree that already exists. In
// reverse, the model is destroyed before the fixture that made it and before the tree.
struct DisprovedFixture {
    quorvane::test::LanguageScope language{"de_DE.UTF-8"};
    quorvane::test::TempTree tree;
    quorvane::test::SampledPairTree pairs = quorvane::test::buildSampledPairTree(tree);
    ScanRunFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model;

    DisprovedFixture() {
        NativeScanOptions options = quorvane::test::scanOptions();
        // At this depth the pair with the one differing byte is left as a probable group. Hashing
        // every file in full would already tell the two copies apart and leave nothing for a sheet
        // to disprove.
        options.duplicateVerification = DuplicateVerificationDepth::quick;
        const NativeScanCancellation token;
        model = fixture.make(NativeFileScanner::scan(tree.root(), options, token));
    }
    // Asks the session again on every call, so the polling lambdas see the snapshot as it stands
    // at that moment.
    const ScanSnapshot& shown() const { return model->scanSession().snapshot(); }
};

TEST(DisprovedGroupFigures, AProofThatFindsTheSampledPairDifferentTakesItOutOfEveryFigureAndTheBand) {
    // Each round builds a fresh fixture, since a proof removes the sampled group for good. The
    // second round destroys the sheet right after its preparation has started.
    for (const bool closesSheetFirst : {false, true}) {
        SCOPED_TRACE(closesSheetFirst ? "sheet closed before the proof ended" : "sheet open");
        DisprovedFixture f;
        const auto sampled = firstOfKind(f.shown(), ActionVerificationKind::probableFile);
        ASSERT_TRUE(sampled) << "the one differing byte must lie outside every sample";
        ASSERT_TRUE(firstOfKind(f.shown(), ActionVerificationKind::exactFile));
        ASSERT_NE(figureTile(f.shown(), "probable-groups"), nullptr);
        EXPECT_EQ(figureTile(f.shown(), "probable-groups")->value, 1);
        // These two are kept as plain numbers because the tiles they come from belong to the
        // snapshot before the proof.
        const double exactGroups = figureTile(f.shown(), "exact-groups")->value;
        const double share = figureTile(f.shown(), "duplicate-ratio")->value;
        EXPECT_EQ(exactGroups, 2) << "the pair hashed whole and the folder pair, never the sampled one";
        const auto offered = f.model->actionSelection().duplicateCleanupActions();
        EXPECT_EQ(quickCleanupSubtitle(offered),
                  "Exakte Dateiduplikate und wahrscheinliche Kopien nach Stichproben · kanonische Kopie und Methode "
                  "pro Gruppe festlegen");
        // Only the sampled group is selected, so an empty selection at the end shows that its id
        // was dropped there too.
        f.model->actionSelection().setSelectedActionIDs({sampled->id});

        // Held by pointer so that one round can destroy the sheet early. It is declared after the
        // fixture and therefore goes first in either case, while the model its callback points to
        // still exists.
        auto state = std::make_unique<ActionPlanSheetState>(*sampled, nullptr, std::make_shared<EngineCleanupRunner>(),
                                                            f.tree.path("journals"), f.model->workerPoster());
        // Set before the preparation starts, so that no outcome can arrive without a receiver.
        // Capturing the bare model pointer keeps the callback independent of the sheet's lifetime.
        state->setOnDisproved([model = f.model.get()](const std::string& id) { model->sampledGroupDisproved(id); });
        state->preparePlan();
        if (closesSheetFirst) {
            state.reset();
        } else {
            // The error is read only once the preparation has ended; before that, its absence
            // would prove nothing.
            ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
            ASSERT_TRUE(state->preparationError());
            EXPECT_NE(state->preparationError()->find("NICHT identisch"), std::string::npos);
        }
        // Both rounds meet here. With the sheet gone there is no state left to ask, so the model's
        // figures are the only sign that the proof has ended. The tile must vanish, not drop to 0.
        ASSERT_TRUE(waitUntil([&] { return figureTile(f.shown(), "probable-groups") == nullptr; }));

        // The sampled pair was never counted as exact, so taking it out must change neither the
        // exact group count nor the duplicate share.
        EXPECT_EQ(figureTile(f.shown(), "exact-groups")->value, exactGroups);
        EXPECT_DOUBLE_EQ(figureTile(f.shown(), "duplicate-ratio")->value, share);
        EXPECT_EQ(f.shown().kpis.size(), 5u);
        EXPECT_FALSE(firstOfKind(f.shown(), ActionVerificationKind::probableFile));
        EXPECT_TRUE(firstOfKind(f.shown(), ActionVerificationKind::exactFile)) << "only the disproved group goes";
        EXPECT_TRUE(f.model->actionSelection().selectedActionIDs().empty());
        for (const NextBestAction& action : f.model->actionSelection().duplicateFindingActions()) {
            EXPECT_NE(action.verificationKind, ActionVerificationKind::probableFile) << action.title;
        }
        // With the last sampled group gone, the subtitle falls back to the wording for exact
        // duplicates alone.
        EXPECT_EQ(quickCleanupSubtitle(f.model->actionSelection().duplicateCleanupActions()),
                  "Exakte Dateiduplikate · kanonische Kopie und Methode pro Gruppe festlegen");
    }
}

// The model must ignore a report for a group that was hashed whole and for an id it does not know.
// Both calls are made directly, without a sheet, and the action count and the probable tile are
// checked after each one.
TEST(DisprovedGroupFigures, OnlyASampledGroupCanBeDisproved) {
    DisprovedFixture f;
    const auto exact = firstOfKind(f.shown(), ActionVerificationKind::exactFile);
    ASSERT_TRUE(exact);
    const std::size_t actions = f.shown().actions.size();
    for (const std::string& id : {exact->id, std::string("no-such-action")}) {
        f.model->sampledGroupDisproved(id);
        EXPECT_EQ(f.shown().actions.size(), actions) << id;
        ASSERT_NE(figureTile(f.shown(), "probable-groups"), nullptr) << id;
        EXPECT_EQ(figureTile(f.shown(), "probable-groups")->value, 1) << id;
    }
}

// The combined plan sheet and the quick cleanup sheet prepare a batch of groups: a sheet started
// over the given groups, reporting disproofs to the view model, and how to read it while it lives.
struct StartedSheet {
    // Owns the sheet through its QObject base, so both sheet types fit the same struct. The two
    // functions below hold a plain pointer to that sheet and must not be called once this is
    // reset.
    std::unique_ptr<QObject> state;
    std::function<bool()> isPreparing;
    std::function<std::optional<std::string>()> error;
};

struct BatchSheetKind {
    const char* name;
    // A plain function pointer is enough because the starters in the table capture nothing; all
    // they need comes in as arguments.
    StartedSheet (*start)(std::vector<NextBestAction> actions, DisprovedFixture& f);
};

// Takes either sheet type, as both have the same setter. It has to run before the sheet begins to
// prepare, so that no disproof is missed.
void reportDisproofs(DisprovedFixture& f, auto& state) {
    state.setOnDisproved([model = f.model.get()](const std::string& id) { model->sampledGroupDisproved(id); });
}

const BatchSheetKind kBatchSheets[] = {
    {"combined plan sheet",
     [](std::vector<NextBestAction> actions, DisprovedFixture& f) {
         auto state =
             std::make_unique<BatchPlanSheetState>(std::move(actions), nullptr, std::make_shared<EngineCleanupRunner>(),
                                                   f.tree.path("journals"), f.model->workerPoster());
         reportDisproofs(f, *state);
         state->prepare();
         // Taken before the unique_ptr is moved into the result. The lambdas are built after that
         // move, when the local pointer is already null, whereas the sheet itself stays at the
         // same address.
         const BatchPlanSheetState* shown = state.get();
         // A refused group is left out of the batch, its card saying why beside its title.
         return StartedSheet{std::move(state), [shown] { return shown->isPreparing(); },
                             [shown]() -> std::optional<std::string> {
                                 // An error for the whole batch comes first. Otherwise the first
                                 // action with a reason for being left out is reported as title
                                 // and reason, the form the tests match with "clip.mov: ". No
                                 // result means that nothing was refused.
                                 if (auto error = shown->preparationError()) return error;
                                 for (const NextBestAction& action : shown->actions()) {
                                     if (auto reason = shown->leftOutReason(action))
                                         return action.title + ": " + *reason;
                                 }
                                 return std::nullopt;
                             }};
     }},
    {"quick cleanup sheet",
     [](std::vector<NextBestAction> actions, DisprovedFixture& f) {
         auto state = std::make_unique<QuickCleanupSheetState>(std::move(actions), nullptr,
                                                               std::make_shared<EngineCleanupRunner>(),
                                                               f.tree.path("journals"), f.model->workerPoster());
         reportDisproofs(f, *state);
         // Without the box: a group hashed whole is not read again, the sampled one always is.
         state->setVerifyChecksumsOnExecution(false);
         // The callback and the checksum setting are both in place by now, since this call starts
         // the work that depends on them.
         state->prepareAndConfirm();
         const QuickCleanupSheetState* shown = state.get();
         return StartedSheet{std::move(state), [shown] { return shown->isPreparing(); },
                             [shown] { return shown->preparationError(); }};
     }},
};

// Runs both sheet kinds, each once left open and once closed early, which gives four rounds with a
// fixture of their own. A group that passes shares the batch with the one that fails, so dropping
// the whole batch or the wrong group would show.
TEST(DisprovedGroupFigures, ABatchSheetsProofTakesOnlyTheDisprovedGroupOutOfTheFiguresTheBandAndTheSelection) {
    for (const BatchSheetKind& kind : kBatchSheets) {
        for (const bool closesSheetFirst : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (closesSheetFirst ? ", closed before the proof ended" : ", open"));
            DisprovedFixture f;
            auto sampled = firstOfKind(f.shown(), ActionVerificationKind::probableFile);
            auto exact = firstOfKind(f.shown(), ActionVerificationKind::exactFile);
            ASSERT_TRUE(sampled && exact);
            const double exactGroups = figureTile(f.shown(), "exact-groups")->value;
            const double share = figureTile(f.shown(), "duplicate-ratio")->value;
            // Both ids are selected, so the later check can tell removing one id from clearing the
            // selection.
            f.model->actionSelection().setSelectedActionIDs({sampled->id, exact->id});
            // The same title for both: only the position in the batch tells which group failed. The
            // exact group comes first and passes, so the failing one is not the first.
            exact->title = sampled->title = "clip.mov";

            StartedSheet sheet = kind.start({*exact, *sampled}, f);
            if (closesSheetFirst) {
                sheet.state.reset();
            } else {
                ASSERT_TRUE(waitUntil([&] { return !sheet.isPreparing(); }));
                // Read through the common accessor, which hides that one sheet reports a batch
                // error and the other may keep the reason with the single group.
                const auto error = sheet.error();
                ASSERT_TRUE(error);
                EXPECT_TRUE(error->starts_with("clip.mov: ")) << *error;
                EXPECT_NE(error->find("NICHT identisch"), std::string::npos) << *error;
            }
            ASSERT_TRUE(waitUntil([&] { return figureTile(f.shown(), "probable-groups") == nullptr; }));

            EXPECT_EQ(figureTile(f.shown(), "exact-groups")->value, exactGroups);
            EXPECT_DOUBLE_EQ(figureTile(f.shown(), "duplicate-ratio")->value, share);
            EXPECT_FALSE(firstOfKind(f.shown(), ActionVerificationKind::probableFile));
            EXPECT_TRUE(firstOfKind(f.shown(), ActionVerificationKind::exactFile)) << "only the disproved group goes";
            // The exact group's id must survive although its title equals that of the disproved
            // one.
            EXPECT_EQ(f.model->actionSelection().selectedActionIDs(), std::set<std::string>{exact->id});
            for (const NextBestAction& action : f.model->actionSelection().duplicateFindingActions()) {
                EXPECT_NE(action.verificationKind, ActionVerificationKind::probableFile) << action.title;
            }
            // Runs while the fixture and its tree still exist, before the next round builds new
            // ones.
            BackgroundRun::joinRetiredWorkers(false);
        }
    }
}

// A refusal alone is no proof that two copies differ. Here the sampled group is refused because a
// file changed after the scan, and the figures, actions and selection must stay exactly as they
// were.
TEST(DisprovedGroupFigures, ABatchSheetsRefusalForAnotherReasonDropsNothing) {
    struct Change {
        const char* name;
        std::function<void(const quorvane::test::SampledPairTree&)> apply;
    };
    // One change leaves nothing to compare, the other makes the file longer than it was when
    // scanned. Neither result says that the copies seen by the scan were different.
    const Change changes[] = {
        {"a sampled copy gone", [](const auto& pairs) { std::filesystem::remove(pairs.sampledB); }},
        {"a sampled copy grown", [](const auto& pairs) { std::ofstream(pairs.sampledB, std::ios::app) << "more"; }},
    };
    for (const BatchSheetKind& kind : kBatchSheets) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + change.name);
            DisprovedFixture f;
            const auto sampled = firstOfKind(f.shown(), ActionVerificationKind::probableFile);
            const auto exact = firstOfKind(f.shown(), ActionVerificationKind::exactFile);
            ASSERT_TRUE(sampled && exact);
            f.model->actionSelection().setSelectedActionIDs({sampled->id, exact->id});
            // Full copies, so the comparison after the refusal covers every action and figure, not
            // just their number.
            const std::vector<NextBestAction> actionsBefore = f.shown().actions;
            const std::vector<KPIValue> figuresBefore = f.shown().kpis;
            // Applied after the scan and before the sheet starts, so that the preparation is what
            // runs into the change.
            change.apply(f.pairs);

            StartedSheet sheet = kind.start({*exact, *sampled}, f);
            ASSERT_TRUE(waitUntil([&] { return !sheet.isPreparing(); }));
            const auto error = sheet.error();
            ASSERT_TRUE(error) << "the changed group must be refused";
            // This phrase marks a comparison that found a difference. Its absence shows that the
            // refusal came about in another way.
            EXPECT_EQ(error->find("NICHT identisch"), std::string::npos) << *error;
            // The report of a disproof runs before the sheet's own part of the same outcome.
            EXPECT_EQ(f.shown().actions, actionsBefore);
            EXPECT_EQ(f.shown().kpis, figuresBefore);
            EXPECT_EQ(f.model->actionSelection().selectedActionIDs(), (std::set<std::string>{sampled->id, exact->id}));
        }
    }
}

TEST(QuickCleanupSubtitle, NamesSampledGroupsAsProbable) {
    // Sets nothing but the verification kind, which is all these cases vary.
    const auto action = [](ActionVerificationKind kind) {
        NextBestAction a;
        a.verificationKind = kind;
        return a;
    };
    const NextBestAction exact = action(ActionVerificationKind::exactFile);
    const NextBestAction sampled = action(ActionVerificationKind::probableFile);
    struct Case {
        std::vector<NextBestAction> actions;
        std::string_view leading;
    };
    // An empty list reads like one with exact groups only. One sampled group among exact ones is
    // enough to change the wording, and a list of sampled groups alone also promises the
    // byte-exact check before moving.
    const Case cases[] = {
        {{}, "Exakte Dateiduplikate · "},
        {{exact, exact}, "Exakte Dateiduplikate · "},
        {{exact, sampled}, "Exakte Dateiduplikate und wahrscheinliche Kopien nach Stichproben · "},
        {{sampled}, "Wahrscheinliche Kopien nach Stichproben · vor dem Verschieben byte-genau geprüft · "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(quickCleanupSubtitle(c.actions).starts_with(c.leading)) << quickCleanupSubtitle(c.actions);
    }
}

} // namespace
} // namespace quorvane::app
