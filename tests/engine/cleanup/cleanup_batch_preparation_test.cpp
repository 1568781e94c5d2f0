/*
 * Exercises the preparation of several cleanup actions as one batch, from the bare overlap check
 * up to a run on disk. The first tests feed hand-built plans to overlappingPaths and
 * overlappingPlans and compare the answer with tables and with a slow reference. The later ones
 * use a temporary home: they build actions over real files, pass them with a map from action id to
 * keeper id through CleanupBatchPlanPreparer::prepare, and look at the plans, the left-out
 * entries, the progress calls or the error thrown. Two outcomes are kept apart throughout: an
 * action that cannot be prepared is left out alone, while a missing keeper entry or an overlap
 * refuses the whole batch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/overlapping_paths.h"
#include "engine/support/unicode.h"
#include "support/bind_mount.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

using Call = std::tuple<std::int64_t, std::int64_t, std::string>;

// Keeps the progress calls in order so that a test can compare the whole sequence. The callback
// captures this, so the recorder must outlive the callback and stay at its address while calls
// arrive.
struct Recorder {
    std::vector<Call> calls;
    CleanupProgress callback() {
        return [this](std::int64_t done, std::int64_t total, const std::string& title) {
            calls.emplace_back(done, total, title);
        };
    }
};

// Builds a plan directly, without the preparer, so no file has to exist. The kept path goes into
// canonicalPath and each removed path becomes one operation; an empty list gives a plan that only
// keeps.
PreparedCleanupPlan plan(const std::string& kept, const std::vector<std::string>& removed) {
    PreparedCleanupPlan p{.id = "plan-" + kept,
                          .actionID = "action-" + kept,
                          .preparedAt = Timestamp{0},
                          .verificationKind = CleanupVerificationKind::exactFile,
                          .canonicalTargetID = "keep",
                          .canonicalPath = kept,
                          .verificationFingerprint = "scan-verified:x",
                          .operations = {}};
    for (const std::string& path : removed) {
        p.operations.push_back(PreparedCleanupOperation{
            .id = "trash-" + path, .originalPath = path, .logicalBytes = 1, .affectedItems = 1});
    }
    return p;
}

// The rule as written: for plans A ≠ B, a removed path a of A overlaps when a path b of B (kept or
// removed) equals a or begins with a + "/"; canonically equivalent texts are equal. Quadratic.
std::set<std::string> literalOverlaps(const std::vector<PreparedCleanupPlan>& plans) {
    // Works on path text alone and knows nothing of links or file identity, so it can stand as a
    // reference only for paths that do not exist on disk. The set drops duplicates and puts the
    // NFC forms in byte order.
    std::set<std::string> out;
    for (std::size_t x = 0; x < plans.size(); ++x) {
        // Both orders of a pair are visited because the rule is one-sided: removing /F while
        // another plan keeps /F/k overlaps, but removing /F/x while another plan keeps /F does
        // not.
        for (std::size_t y = 0; y < plans.size(); ++y) {
            // Nested removals inside one plan are no conflict between plans, so a plan is never
            // compared with itself.
            if (x == y) {
                continue;
            }
            std::vector<std::string> inner = {unicode::nfc(plans[y].canonicalPath)};
            for (const auto& operation : plans[y].operations) {
                inner.push_back(unicode::nfc(operation.originalPath));
            }
            for (const auto& operation : plans[x].operations) {
                const std::string a = unicode::nfc(operation.originalPath);
                // The slash makes the match end at a whole name: /a becomes /a/, which /a/x begins
                // with and /ab does not. The root already ends in a slash; adding another would
                // give //, and nothing below the root would match.
                const std::string prefix = a.ends_with('/') ? a : a + "/";
                for (const std::string& b : inner) {
                    if (b == a || b.starts_with(prefix)) {
                        out.insert(a);
                    }
                }
            }
        }
    }
    return out;
}

TEST(OverlappingPaths, CasesOfNesting) {
    // Nothing here creates these paths, so the table is about the text of the paths and not about
    // items on disk.
    const std::string r = "/quorvane-absent-root";
    struct Case {
        const char* name;
        std::vector<PreparedCleanupPlan> plans;
        std::vector<std::string> expected;
        // Indexes into plans, in rising order, for both sides of an overlap. With three nested
        // removals a, a/b and a/b/c only the first two paths are reported, yet plan 2 is listed as
        // well because its path lies inside the others.
        std::vector<std::size_t> plansInvolved;
    };
    const std::vector<Case> cases = {
        {"a folder and an item in it",
         {plan(r + "/k1", {r + "/F"}), plan(r + "/k2", {r + "/F/x"})},
         {r + "/F"},
         {0, 1}},
        {"an item in a kept folder", {plan(r + "/k1", {r + "/F/x"}), plan(r + "/F", {r + "/y"})}, {}, {}},
        {"a folder holding a kept file",
         {plan(r + "/k1", {r + "/F"}), plan(r + "/F/k", {r + "/z"})},
         {r + "/F"},
         {0, 1}},
        {"one path twice", {plan(r + "/k1", {r + "/x"}), plan(r + "/k2", {r + "/x"})}, {r + "/x"}, {0, 1}},
        {"a and ab", {plan(r + "/k1", {r + "/a"}), plan(r + "/k2", {r + "/ab", r + "/a0"})}, {}, {}},
        {"twice within one plan", {plan(r + "/k1", {r + "/x", r + "/x/y"}), plan(r + "/k2", {r + "/z"})}, {}, {}},
        {"NFC against NFD",
         {plan(r + "/k1", {r + "/caf\u00e9"}), plan(r + "/k2", {r + "/cafe\u0301/x"})},
         {r + "/caf\u00e9"},
         {0, 1}},
        {"three plans, nested",
         {plan(r + "/k1", {r + "/a"}), plan(r + "/k2", {r + "/a/b"}), plan(r + "/k3", {r + "/a/b/c"})},
         {r + "/a", r + "/a/b"},
         {0, 1, 2}},
        {"a plan apart from an overlapping pair",
         {plan(r + "/k1", {r + "/a"}), plan(r + "/k2", {r + "/b"}), plan(r + "/k3", {r + "/a/c"})},
         {r + "/a"},
         {0, 2}},
        {"the root holds everything", {plan(r + "/k1", {"/"}), plan(r + "/k2", {r + "/x"})}, {"/"}, {0, 1}},
        {"no plans", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared as vectors, so the order of the reported paths counts too.
        EXPECT_EQ(overlappingPaths(c.plans), c.expected);
        EXPECT_EQ(overlappingPlans(c.plans), c.plansInvolved);
    }
}

TEST(OverlappingPaths, AgreesWithTheLiteralRuleOverRandomBatches) {
    // Chosen to be easily confused: a is a text prefix of ab and a0 without containing them, café
    // comes in both its composed and decomposed spelling, and the space and the 0 sort on either
    // side of the slash in ASCII.
    const std::vector<std::string> names = {"a", "ab", "a0", "b", "caf\u00e9", "cafe\u0301", "x y", "\u00c5"};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // The seed is the only source of randomness, so a failure that prints its seed can be
        // replayed with the same standard library.
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives an index from 0 to n - 1. n must be at least 1, since n - 1 would wrap around for
        // zero.
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        const auto randomPath = [&] {
            std::string path = "/quorvane-absent-root";
            // One to three levels drawn from eight names keep the paths short enough for equal and
            // nested ones to turn up often.
            for (std::size_t depth = 1 + pick(3); depth > 0; --depth) {
                path += "/" + names[pick(names.size())];
            }
            return path;
        };
        std::vector<PreparedCleanupPlan> plans;
        // One to five plans with zero to four removals each, so batches of a single plan and plans
        // that remove nothing are covered as well.
        for (std::size_t p = 1 + pick(5); p > 0; --p) {
            std::vector<std::string> removed;
            for (std::size_t o = pick(5); o > 0; --o) {
                removed.push_back(randomPath());
            }
            plans.push_back(plan(randomPath(), removed));
        }
        // overlappingPaths returns the plans' own spelling while the reference returns NFC, so the
        // result is normalised before comparing. Comparing vectors also demands the byte order of
        // the NFC forms and no form twice.
        std::vector<std::string> found;
        for (const std::string& path : overlappingPaths(plans)) {
            found.push_back(unicode::nfc(path));
        }
        const std::set<std::string> expected = literalOverlaps(plans);
        EXPECT_EQ(found, std::vector<std::string>(expected.begin(), expected.end()));
    }
}

TEST(CleanupBatchPreparationErrorText, TheMessageNamesTheActionsByTheirShownTitlesAndThePayloadKeepsAll) {
    const std::vector<std::string> paths = {"/a", "/b"};
    const std::vector<std::string> ids = {"i1", "i2", "i3", "i4", "i5"};
    // A title is built around a name: its controls are marked, as the row shows them.
    const std::vector<std::string> titles = {"node_modules", "Kopien von x\u202Efdp.exe", "C", "D", "E"};
    // Of the five titles three are quoted and the other two counted, hence "2 weitere". The
    // right-to-left override inside the second title is spelled out as [U+202E], so it cannot
    // reorder the message on screen.
    const auto error = CleanupBatchPreparationError::overlappingActions(paths, ids, titles);
    EXPECT_EQ(error.paths(), paths);
    EXPECT_EQ(error.actionIDs(), ids);
    EXPECT_EQ(error.description(),
              "Die ausgewählten Aktionen überschneiden sich im Dateisystem. Bitte getrennt prüfen: "
              "\u201Enode_modules\u201C, \u201EKopien von x[U+202E]fdp.exe\u201C, \u201EC\u201C und 2 weitere");
    // With two titles there is nothing to count, so the list ends after the last quoted title.
    EXPECT_EQ(CleanupBatchPreparationError::overlappingActions({"/only"}, {"a", "b"}, {"A", "B"}).description(),
              "Die ausgewählten Aktionen überschneiden sich im Dateisystem. Bitte getrennt prüfen: "
              "\u201EA\u201C, \u201EB\u201C");
    EXPECT_EQ(CleanupBatchPreparationError::missingKeeper("review-9").description(),
              "Bitte eine beizubehaltende Kopie für Aktion review-9 auswählen.");
}

// Each test gets its own fixture object: SetUp points HOME and XDG_DATA_HOME into a fresh tree and
// TearDown restores the former values, so paths starting with ~/ resolve inside that tree.
class CleanupBatchPreparation : public CleanupExecutionFixture {};

TEST_F(CleanupBatchPreparation, OverlapsAreJudgedByRealPaths) {
    tree.mkdir("home/real/folder");
    tree.write("home/real/folder/f", "x");
    // The link makes home/link/folder/f another route to home/real/folder/f, which lies in the
    // folder that the first plan removes. The two texts share no such nesting.
    tree.symlink("home/link", "real");
    const std::vector<PreparedCleanupPlan> plans = {
        plan(home + "/k1", {home + "/real/folder"}),
        plan(home + "/k2", {home + "/link/folder/f"}),
    };
    // The plans' own text is reported, not the resolved form.
    EXPECT_EQ(overlappingPaths(plans), std::vector<std::string>{home + "/real/folder"});
}

// The two names lie in different folders and neither path resolves to the other, so only the
// identity of the file on disk can reveal the overlap. The k1 and k2 keepers are never created.
TEST_F(CleanupBatchPreparation, HardLinkedNamesOverlapAsOneItem) {
    tree.write("home/one/original", "x");
    tree.hardlink("home/two/other-name", "home/one/original");
    // One plan removes the file that another keeps under its second name.
    EXPECT_EQ(overlappingPaths({plan(home + "/k1", {home + "/one/original"}), plan(home + "/two/other-name", {})}),
              std::vector<std::string>{home + "/one/original"});
    // Both plans remove it, each by one of its names: both names are reported.
    EXPECT_EQ(overlappingPaths(
                  {plan(home + "/k1", {home + "/one/original"}), plan(home + "/k2", {home + "/two/other-name"})}),
              (std::vector<std::string>{home + "/one/original", home + "/two/other-name"}));
}

// A folder and its bind-mounted alias are one folder: realpath keeps the two paths apart, the
// identity of the items does not.
TEST_F(CleanupBatchPreparation, ABindMountedAliasOverlapsTheFolderItShows) {
    if (!TmpfsMount::canMount()) {
        GTEST_SKIP() << "needs root to mount";
    }
    tree.mkdir("home/mnt");
    // The mount must come before the writes below it, or it would hide them. Locals are destroyed
    // in reverse order, so alias goes before the volume it lies on.
    const TmpfsMount volume(home + "/mnt");
    tree.write("home/mnt/real/file", "data");
    tree.mkdir("home/mnt/alias");
    const BindMount alias(home + "/mnt/real", home + "/mnt/alias");
    const std::string real = home + "/mnt/real";

    // A removes the folder; B keeps (or removes) a file seen through the alias.
    EXPECT_EQ(overlappingPaths({plan(home + "/k1", {real}), plan(home + "/mnt/alias/file", {})}),
              std::vector<std::string>{real});
    // Only the outer item of a nested pair is reported.
    EXPECT_EQ(overlappingPaths({plan(home + "/k1", {real + "/file"}), plan(home + "/k2", {home + "/mnt/alias"})}),
              std::vector<std::string>{home + "/mnt/alias"});
    // Removing an item inside the other plan's kept folder stays allowed, whatever its name.
    EXPECT_TRUE(overlappingPaths({plan(home + "/mnt/alias", {}), plan(home + "/k2", {real + "/file"})}).empty());

    // Through the batch: the duplicate action keeps the file by its alias name while the other
    // removes it by its real name; the batch is refused before anything runs.
    tree.write("home/mnt/real/x-c1", "same bytes\n");
    // One copy of its own serves as a's keeper, a-t0; the target added next is the one to be
    // removed. The text "same bytes" and its newline make the 11 bytes given as logicalBytes.
    NextBestAction a = duplicateAction("a", 1, "same bytes\n");
    a.targets.push_back(ActionTarget{
        .id = "a-real", .nodeID = std::nullopt, .pathHint = "~/mnt/real/x-c1", .logicalBytes = 11, .affectedItems = 1});
    NextBestAction b = duplicateAction("b", 1, "same bytes\n");
    b.targets.push_back(ActionTarget{.id = "b-alias",
                                     .nodeID = std::nullopt,
                                     .pathHint = "~/mnt/alias/x-c1",
                                     .logicalBytes = 11,
                                     .affectedItems = 1});
    try {
        // With these keepers a removes real/x-c1, while b keeps the same file as alias/x-c1 and
        // removes only its own copy b-t0. The error therefore names a's path alone.
        CleanupBatchPlanPreparer::prepare({a, b}, {{"a", "a-t0"}, {"b", "b-alias"}}, false, false, {});
        FAIL() << "prepared";
    } catch (const CleanupBatchPreparationError& error) {
        EXPECT_EQ(error.kind(), CleanupBatchPreparationError::Kind::overlappingActions);
        EXPECT_EQ(error.paths(), std::vector<std::string>{real + "/x-c1"});
    }
}

TEST_F(CleanupBatchPreparation, NoActionsGiveAnEmptyBatch) {
    Recorder progress;
    const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare({}, {}, true, true, progress.callback());
    // Even without actions the closing call is made, with done equal to total and an empty title.
    EXPECT_EQ(progress.calls, (std::vector<Call>{Call{0, 0, ""}}));
    EXPECT_TRUE(batch.plans().empty());
    EXPECT_EQ(batch.operationCount(), 0);
    EXPECT_TRUE(batch.id().starts_with("batch-"));
    // The prefix "batch-" has 6 characters, which leaves 36 for the rest of the id.
    EXPECT_EQ(batch.id().size(), 6u + 36u);
}

TEST_F(CleanupBatchPreparation, PlansFollowTheActionsAndTheBatchSurvivesJson) {
    const NextBestAction a = duplicateAction("a", 3);
    const NextBestAction b = duplicateAction("b", 2);
    Recorder progress;
    const Timestamp before = Timestamp::now();
    const PreparedCleanupBatch batch =
        CleanupBatchPlanPreparer::prepare({a, b}, {{"a", "a-t1"}, {"b", "b-t0"}}, false, false, progress.callback());
    // Each action is announced before its preparation with the number already finished, so a
    // starts at 0 and b at 1. The last call, 2 of 2, has no title because nothing is in progress
    // any more.
    EXPECT_EQ(progress.calls, (std::vector<Call>{{0, 2, a.title}, {1, 2, b.title}, {2, 2, ""}}));
    ASSERT_EQ(batch.plans().size(), 2u);
    EXPECT_EQ(batch.plans()[0].actionID, "a");
    // The keeper is the target named in the map, here the second copy, and not simply the first
    // one.
    EXPECT_EQ(batch.plans()[0].canonicalPath, copyPath(a, 1));
    EXPECT_EQ(batch.plans()[1].actionID, "b");
    // A plan removes every copy but its keeper: 3 - 1 from a and 2 - 1 from b give 3.
    EXPECT_EQ(batch.operationCount(), 3);
    // The batch is stamped no earlier than its last plan.
    EXPECT_GE(batch.preparedAt(), batch.plans()[1].preparedAt);
    EXPECT_GE(batch.preparedAt(), before);

    const Json json = batch.toJson();
    // Three keys when nothing was left out; a batch with left-out actions has a fourth.
    EXPECT_EQ(json.size(), 3u);
    const PreparedCleanupBatch decoded = PreparedCleanupBatch::fromJson(json);
    EXPECT_EQ(decoded.id(), batch.id());
    EXPECT_EQ(decoded.plans().size(), 2u);
    EXPECT_EQ(decoded.operationCount(), 3);
    Json missing = json;
    missing.erase("plans");
    EXPECT_THROW(PreparedCleanupBatch::fromJson(missing), JsonError);
}

TEST_F(CleanupBatchPreparation, AMissingKeeperStopsBeforeTheActionsProgressCall) {
    const NextBestAction a = duplicateAction("a", 2);
    const NextBestAction b = duplicateAction("b", 2);
    struct Case {
        const char* name;
        // What counts is whether the action's id has an entry at all. An entry that names an
        // unknown target is a different case and only leaves that action out.
        std::map<std::string, std::string> keepers;
        std::string missing;
        std::vector<Call> calls;
    };
    // In the second row a is announced as 0 of 2 and prepared, then the search for b's keeper
    // fails before 1 of 2 is sent. No closing call follows in either row.
    const std::vector<Case> cases = {
        {"an empty map", {}, "a", {}},
        {"the second action", {{"a", "a-t0"}}, "b", {{0, 2, a.title}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder progress;
        try {
            CleanupBatchPlanPreparer::prepare({a, b}, c.keepers, false, false, progress.callback());
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "prepared";
        } catch (const CleanupBatchPreparationError& error) {
            EXPECT_EQ(error.kind(), CleanupBatchPreparationError::Kind::missingKeeper);
            EXPECT_EQ(error.actionID(), c.missing);
        }
        EXPECT_EQ(progress.calls, c.calls);
    }
}

// An action whose own preparation is refused is left out with its reason, after its progress call;
// the actions around it are prepared.
TEST_F(CleanupBatchPreparation, ARefusedActionIsLeftOutWithItsReasonAndTheOthersArePrepared) {
    const NextBestAction a = duplicateAction("a", 2);
    NextBestAction advisory = duplicateAction("adv", 2);
    advisory.verificationKind = ActionVerificationKind::advisory;
    NextBestAction gone = duplicateAction("gone", 2);
    NextBestAction differ = duplicateAction("differ", 2, "same bytes\n", "dup", ActionVerificationKind::probableFile);
    // Has to follow duplicateAction, which writes every copy itself and would overwrite these
    // bytes.
    tree.write("home/dup/differ-c1", "diff bytes\n"); // same size, other bytes: the proof tells them apart
    struct Case {
        const char* name;
        NextBestAction middle;
        std::string keeper;
        CleanupPlanPreparationError expected;
    };
    // Each middle action fails for a reason of its own between two good ones. The expected path of
    // the missing copy is the target's pathHint with its ~/, not the expanded path.
    const std::vector<Case> cases = {
        {"an advisory", advisory, "anything",
         CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notExecutable)},
        {"a keeper naming no target", duplicateAction("b", 2), "no-such-target",
         CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::missingKeeper)},
        {"a copy gone", gone, "gone-t0",
         CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::pathUnavailable, gone.targets[1].pathHint)},
        {"copies proved different", differ, "differ-t0",
         CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notIdentical)},
    };
    // The file goes only after the action was built, because building it creates the copies. The
    // target still names it, and that is what makes the path unavailable.
    ASSERT_EQ(::unlink(copyPath(gone, 1).c_str()), 0);
    const NextBestAction c = duplicateAction("c", 2);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Recorder progress;
        // The second switch alone is on, so the probableFile action has its bytes compared while a
        // and c, both exactFile, are prepared without proof. With it off, the differing copies
        // would not be told apart.
        const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare(
            {a, row.middle, c}, {{"a", "a-t0"}, {row.middle.id, row.keeper}, {"c", "c-t0"}}, false, true,
            progress.callback());
        // A refused action still uses up its turn: the total stays 3, c starts at 2 and the
        // closing call reaches 3.
        EXPECT_EQ(progress.calls,
                  (std::vector<Call>{{0, 3, a.title}, {1, 3, row.middle.title}, {2, 3, c.title}, {3, 3, ""}}));
        ASSERT_EQ(batch.plans().size(), 2u);
        EXPECT_EQ(batch.plans()[0].actionID, "a");
        EXPECT_EQ(batch.plans()[1].actionID, "c");
        ASSERT_EQ(batch.leftOut().size(), 1u);
        EXPECT_EQ(batch.leftOut()[0].actionID, row.middle.id);
        EXPECT_EQ(batch.leftOut()[0].reason, row.expected.description());
        // True for the one refusal that rests on compared bytes; the other reasons say nothing
        // about the contents.
        EXPECT_EQ(batch.leftOut()[0].provedDifferent,
                  row.expected.kind() == CleanupPlanPreparationError::Kind::notIdentical);
        // The lookup returns the address of the batch's own entry, so the pointer is valid only as
        // long as the batch. An action that was prepared gives null.
        EXPECT_EQ(batch.leftOutEntry(row.middle.id), &batch.leftOut()[0]);
        EXPECT_EQ(batch.leftOutEntry("a"), nullptr);

        // The left-out actions survive the JSON form.
        const Json json = batch.toJson();
        EXPECT_EQ(json.size(), 4u);
        EXPECT_EQ(PreparedCleanupBatch::fromJson(json).leftOut(), batch.leftOut());
    }
}

// A trash whose files/ is a link is refused at the check and left out, its folder named; an
// unrelated copy pair beside it is prepared and runs.
TEST_F(CleanupBatchPreparation, ATrashThatCannotBeReadIsLeftOutAndTheCopyPairBesideItRuns) {
    const std::string trash = data + "/Trash";
    tree.write("data/Trash/info/photo.jpg.trashinfo", "[Trash Info]\nPath=/photo.jpg\n");
    tree.write("home/elsewhere/photo.jpg", "photo\n");
    // files/ now leads to a folder outside the trash that holds a real photo. Emptying through the
    // link would delete that photo, which the last check of this test looks for.
    ASSERT_EQ(::symlink((home + "/elsewhere").c_str(), (trash + "/files").c_str()), 0);
    NextBestAction emptying;
    emptying.id = "trash";
    emptying.title = "Papierkorb leeren";
    emptying.verificationKind = ActionVerificationKind::reclaimableDirectory;
    // The target is the trash folder itself, and it is also named as the keeper because every
    // action needs an entry in the map.
    emptying.targets = {ActionTarget{
        .id = "trash-t", .nodeID = std::nullopt, .pathHint = trash, .logicalBytes = 6, .affectedItems = 1}};
    const NextBestAction pair = duplicateAction("pair", 2);

    const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare(
        {emptying, pair}, {{"trash", "trash-t"}, {"pair", "pair-t0"}}, true, true, {});
    ASSERT_EQ(batch.plans().size(), 1u);
    EXPECT_EQ(batch.plans()[0].actionID, "pair");
    ASSERT_EQ(batch.leftOut().size(), 1u);
    EXPECT_EQ(batch.leftOut()[0].actionID, "trash");
    EXPECT_EQ(batch.leftOut()[0].reason,
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::trashUnreadable, trash + "/files")
                  .description());
    EXPECT_FALSE(batch.leftOut()[0].provedDifferent);

    // The pair is deleted for good: this user's trash, whose files/ is a link, takes nothing in.
    const CleanupBatchRun run = CleanupBatchExecutor::execute(
        {emptying, pair}, batch,
        {{"trash", CleanupExecutionMethod::deletePermanently}, {"pair", CleanupExecutionMethod::deletePermanently}},
        journals, {});
    EXPECT_TRUE(run.refusedPlans.empty());
    ASSERT_EQ(run.journals.size(), 1u);
    EXPECT_EQ(run.journals[0].actionID, "pair");
    EXPECT_EQ(run.journals[0].status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(std::filesystem::exists(copyPath(pair, 1)));
    EXPECT_TRUE(std::filesystem::exists(copyPath(pair, 0)));
    EXPECT_EQ(readWholeFile(home + "/elsewhere/photo.jpg"), "photo\n");
}

// Overlapping actions are a conflict between them, not one action's refusal: still refused as a
// batch, and an action left out takes no part in the check.
TEST_F(CleanupBatchPreparation, OverlapsAreJudgedAmongThePreparedPlansOnly) {
    const NextBestAction a = duplicateAction("a", 2);
    NextBestAction advisory = duplicateAction("adv", 1);
    advisory.verificationKind = ActionVerificationKind::advisory;
    // If the advisory action were prepared it would keep adv-t0 and remove a's second copy, which
    // overlaps with a. That prepare returns instead of throwing shows the action was dropped
    // before the check.
    advisory.targets.push_back(a.targets[1]); // names a's removed copy, but prepares no plan
    const PreparedCleanupBatch batch =
        CleanupBatchPlanPreparer::prepare({a, advisory}, {{"a", "a-t0"}, {"adv", "adv-t0"}}, false, false, {});
    EXPECT_EQ(batch.plans().size(), 1u);
    EXPECT_EQ(batch.leftOut().size(), 1u);
}

TEST_F(CleanupBatchPreparation, TheProofRunsAsTheTwoSwitchesSay) {
    const NextBestAction exact = duplicateAction("exact", 2);
    const NextBestAction sampled =
        duplicateAction("sampled", 2, "same bytes\n", "dup", ActionVerificationKind::probableFile);
    // The first switch has every plan proved, whatever the second says; the second alone covers
    // only the probableFile action. A proved plan is recognised by its fingerprint starting with
    // "sha256:".
    struct Case {
        bool verify;
        bool requireForSampled;
        bool exactProved;
        bool sampledProved;
    };
    for (const Case& c : {Case{false, false, false, false}, Case{false, true, false, true},
                          Case{true, false, true, true}, Case{true, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.verify) + std::to_string(c.requireForSampled));
        const auto batch = CleanupBatchPlanPreparer::prepare(
            {exact, sampled}, {{"exact", "exact-t0"}, {"sampled", "sampled-t0"}}, c.verify, c.requireForSampled, {});
        // Plans keep the order of the actions, so index 0 is the exact one and index 1 the sampled
        // one.
        EXPECT_EQ(batch.plans()[0].verificationFingerprint.starts_with("sha256:"), c.exactProved);
        EXPECT_EQ(batch.plans()[1].verificationFingerprint.starts_with("sha256:"), c.sampledProved);
    }
}

TEST_F(CleanupBatchPreparation, OverlappingPlansAreRefusedAfterEveryPlanWasPrepared) {
    const NextBestAction a = duplicateAction("a", 2);
    NextBestAction b = duplicateAction("b", 1);
    // b keeps its own copy b-t0, so the borrowed target is what it removes. Both plans then remove
    // the same path, which is reported once.
    b.targets.push_back(a.targets[1]); // b removes a's second copy too
    b.targets.back().id = "b-shared";
    Recorder progress;
    try {
        CleanupBatchPlanPreparer::prepare({a, b}, {{"a", "a-t0"}, {"b", "b-t0"}}, false, false, progress.callback());
        FAIL() << "prepared";
    } catch (const CleanupBatchPreparationError& error) {
        EXPECT_EQ(error.kind(), CleanupBatchPreparationError::Kind::overlappingActions);
        EXPECT_EQ(error.paths(), std::vector<std::string>{copyPath(a, 1)});
        // The rows to untick, not the paths.
        EXPECT_EQ(error.actionIDs(), (std::vector<std::string>{"a", "b"}));
        EXPECT_NE(error.description().find("\u201E" + b.title + "\u201C"), std::string::npos);
        EXPECT_EQ(error.description().find(copyPath(a, 1)), std::string::npos);
    }
    // The closing 2 of 2 arrives although the batch is refused, because the overlap check needs
    // all the plans and comes after the last progress call. A missing keeper, in contrast, ends
    // the sequence early.
    EXPECT_EQ(progress.calls, (std::vector<Call>{{0, 2, a.title}, {1, 2, b.title}, {2, 2, ""}}));
}

} // namespace
