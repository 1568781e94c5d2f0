/*
 * Tests dropping actions from a snapshot by id and computing the difference between two snapshots.
 * Removal returns a new snapshot and leaves the source alone. A delta is current minus previous
 * for time, allocated bytes, files and proposed savings, and it keeps its sign. Savings count each
 * removed byte once across overlapping actions, so the helper gives every id its own paths and one
 * test builds overlaps on purpose. Differences and sums stop at the 64-bit limits instead of
 * wrapping.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/model/scan_delta.h"
#include "engine/model/scan_snapshot.h"
#include "model_fixture.h"

using namespace quorvane;

namespace {

// Copies the fixture's action and changes its id, expected savings, kind and target paths. With
// the fixture's paths left alone, two such actions would remove the same file and their savings
// would count once.
NextBestAction actionWithID(std::string id, std::int64_t expected,
                            std::optional<ActionVerificationKind> kind = ActionVerificationKind::exactFile) {
    NextBestAction a = test::smallSnapshot().actions[0];
    for (ActionTarget& target : a.targets) {
        // substr(1) drops the tilde: for id "x", "~/Daten/a.bin" becomes "~/x/Daten/a.bin".
        target.pathHint = "~/" + id + target.pathHint.substr(1); // each action its own copies
    }
    // Moved only after the loop, which still reads the id.
    a.id = std::move(id);
    a.savingsExpectedBytes = expected;
    a.verificationKind = kind;
    return a;
}

std::vector<std::string> ids(const ScanSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& a : s.actions) {
        out.push_back(a.id);
    }
    return out;
}

} // namespace

TEST(RemovingActions, DropsEveryListedActionAndKeepsTheRest) {
    ScanSnapshot s = test::smallSnapshot();
    // The id "a" occurs twice, so stopping at the first match would leave the third action behind.
    s.actions = {actionWithID("a", 1), actionWithID("b", 2), actionWithID("a", 3), actionWithID("c", 4)};
    // The fixture has no limits, so without a value here the comparison below could not notice
    // that removal lost them.
    s.analysisLimits = AnalysisLimits{100'000, std::nullopt};
    s.analysisNoteKinds = std::vector<AnalysisNoteKind>{AnalysisNoteKind::information};

    const ScanSnapshot without = s.removingActions({"a", "unknown"});
    EXPECT_EQ(ids(without), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(without.actions[0], s.actions[1]);
    EXPECT_EQ(without.nodes, s.nodes);
    EXPECT_EQ(without.kpis, s.kpis);
    EXPECT_EQ(without.scanID, s.scanID);
    EXPECT_EQ(without.scannedAt, s.scannedAt);
    EXPECT_EQ(without.analysisNotes, s.analysisNotes);
    EXPECT_EQ(without.analysisLimits, s.analysisLimits);
    EXPECT_EQ(without.analysisNoteKinds, s.analysisNoteKinds);
    EXPECT_EQ(without.totalFolderCount, s.totalFolderCount);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"a", "b", "a", "c"})); // the original stays

    EXPECT_EQ(s.removingActions({}).actions, s.actions);
    EXPECT_EQ(s.removingActions({"x", "y"}).actions, s.actions);
    EXPECT_TRUE(s.removingActions({"a", "b", "c"}).actions.empty());
}

TEST(ScanDelta, CountsEveryActionAndKeepsSigns) {
    ScanSnapshot previous = test::smallSnapshot();
    previous.scanID = "scan-old";
    previous.scannedAt = Timestamp{1000.25};
    previous.scannedAllocatedBytes = 5000;
    previous.totalFileCount = 40;
    previous.actions = {actionWithID("p", 100)};

    ScanSnapshot current = test::smallSnapshot();
    current.scanID = "scan-new";
    // Earlier than the previous scan on purpose: 900 - 1000.25 must stay negative.
    current.scannedAt = Timestamp{900};
    current.scannedAllocatedBytes = 3000;
    current.totalFileCount = 42;
    current.actions = {actionWithID("x", 70, ActionVerificationKind::advisory), actionWithID("y", 50, std::nullopt)};

    const ScanDelta d = ScanDelta::between(previous, current);
    EXPECT_EQ(d.previousScanID, "scan-old");
    EXPECT_EQ(d.currentScanID, "scan-new");
    EXPECT_DOUBLE_EQ(d.elapsedSeconds, -100.25); // not swapped
    EXPECT_EQ(d.allocatedBytes, -2000);
    EXPECT_EQ(d.fileCount, 2);
    // 70 + 50 for the current actions minus 100 for the previous one.
    EXPECT_EQ(d.proposedSavingsBytes, 20); // advisory and kind-less actions count

    const ScanDelta same = ScanDelta::between(current, current);
    EXPECT_EQ(same.previousScanID, same.currentScanID);
    EXPECT_EQ(same.elapsedSeconds, 0);
    EXPECT_EQ(same.allocatedBytes, 0);
    EXPECT_EQ(same.fileCount, 0);
    EXPECT_EQ(same.proposedSavingsBytes, 0);

    EXPECT_EQ(ScanDelta::fromJson(d.toJson()), d);
    EXPECT_EQ(std::hash<ScanDelta>{}(ScanDelta::fromJson(d.toJson())), std::hash<ScanDelta>{}(d));
    Json missing = d.toJson();
    missing.erase("proposedSavingsBytes");
    EXPECT_THROW(decodeJson<ScanDelta>(missing), JsonError);
    // A count with a fraction must be refused, not rounded to a whole number.
    Json fractional = d.toJson();
    fractional["fileCount"] = 0.5;
    EXPECT_THROW(decodeJson<ScanDelta>(fractional), JsonError);
}

// A folder group inside a reclaimable folder and a file group inside both: the proposed savings are
// the bytes of the union of what the actions remove (each group keeping its first copy).
TEST(ScanDelta, CountsEachRemovedByteOnce) {
    // Builds an action with exactly the given paths as targets. Their own byte field stays 0,
    // because the figure under test comes from the action's expected savings.
    const auto over = [](std::string id, ActionVerificationKind kind, std::int64_t bytes,
                         std::vector<std::string> paths) {
        NextBestAction a = actionWithID(std::move(id), bytes, kind);
        a.targets.clear();
        for (std::string& path : paths) {
            a.targets.push_back(ActionTarget{path, std::nullopt, path, 0, 1});
        }
        return a;
    };
    ScanSnapshot previous = test::smallSnapshot();
    previous.actions = {};
    ScanSnapshot current = test::smallSnapshot();
    // With the first copy kept, "ts" and "lib" remove only their second paths, and both lie inside
    // the folder that "nm" removes. Their 300 and 40 bytes are therefore already part of the 1000.
    current.actions = {
        over("nm", ActionVerificationKind::reclaimableDirectory, 1000, {"~/p2/node_modules"}),
        over("ts", ActionVerificationKind::exactDirectory, 300,
             {"~/p1/node_modules/typescript", "~/p2/node_modules/typescript"}),
        over("lib", ActionVerificationKind::exactFile, 40,
             {"~/p1/node_modules/typescript/lib.d.ts", "~/p2/node_modules/typescript/lib.d.ts"}),
        over("photo", ActionVerificationKind::exactFile, 5, {"~/a.jpg", "~/b.jpg"}),
        over("hint", ActionVerificationKind::advisory, 7, {"~/p2/node_modules/.cache"}), // inside nm: counted there
        over("cold", ActionVerificationKind::advisory, 11, {"~/Archiv"}),                // apart: counted whole
    };
    EXPECT_EQ(ScanDelta::between(previous, current).proposedSavingsBytes, 1000 + 5 + 11);
    // The side without actions counts 0, so swapping the snapshots only flips the sign of 1016.
    EXPECT_EQ(ScanDelta::between(current, previous).proposedSavingsBytes, -(1000 + 5 + 11));
}

TEST(ScanDelta, SaturatesAtTheInt64Limits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    ScanSnapshot low = test::smallSnapshot();
    low.scannedAllocatedBytes = min;
    low.totalFileCount = 0;
    // A negative figure that must count as 0; the last check of this test depends on it.
    low.actions = {actionWithID("a", -5)};
    ScanSnapshot high = test::smallSnapshot();
    high.scannedAllocatedBytes = max;
    high.totalFileCount = min;
    high.actions = {actionWithID("a", max), actionWithID("b", max)}; // the sum alone overflows

    const ScanDelta up = ScanDelta::between(low, high);
    // The true difference, max - min, is about twice what the type can hold, so it stops at max.
    EXPECT_EQ(up.allocatedBytes, max);
    // min - 0 fits and stays exact. In the other direction 0 - min is one more than max and is cut
    // to max.
    EXPECT_EQ(up.fileCount, min);
    EXPECT_EQ(up.proposedSavingsBytes, max);
    const ScanDelta down = ScanDelta::between(high, low);
    EXPECT_EQ(down.allocatedBytes, min);
    EXPECT_EQ(down.fileCount, max);
    // 0 - max fits, one above min. Had the -5 been counted, -5 - max would have ended at min
    // instead.
    EXPECT_EQ(down.proposedSavingsBytes, -max); // a negative figure counts as nothing
}
