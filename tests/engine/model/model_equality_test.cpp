/*
 * Pins how model values compare and hash, and how enumeration values are written as text. Action
 * and tile texts count as equal when they are canonically equivalent in Unicode, while node texts
 * compare exactly. The comparison tests take records from the shared small snapshot, edit copies
 * and compare the results. The enumeration test sends values through toWire and back through
 * fromWire and checks that near misses are refused.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/model/scan_snapshot.h"
#include "model_fixture.h"

using namespace quorvane;

namespace {

// Both spellings are written as byte escapes so that an editor cannot normalise them into the same
// text. They look alike but differ in length, 8 bytes here against 9 below.
const std::string kComposed = "L\xC3\xB6schen";    // "Löschen" with U+00F6
const std::string kDecomposed = "Lo\xCC\x88schen"; // "Löschen" with o + U+0308

template <class T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

} // namespace

TEST(ModelEquality, ActionTextsCompareByCanonicalEquivalence) {
    NextBestAction a = test::smallSnapshot().actions[0];
    NextBestAction b = a;
    a.title = kComposed;
    b.title = kDecomposed;
    a.steps[0].detail = kComposed;
    b.steps[0].detail = kDecomposed;
    a.targets[1].pathHint = "~/" + kComposed;
    b.targets[1].pathHint = "~/" + kDecomposed;
    // The link to a node follows the same rule as the visible texts when it sits in an action
    // target.
    a.targets[0].nodeID = kComposed;
    b.targets[0].nodeID = kDecomposed;
    // Plain std::string comparison still tells the spellings apart, so the equality below must
    // come from the model's own operator.
    ASSERT_NE(a.title, b.title);
    EXPECT_EQ(a, b);
    // Values that compare equal must hash equal, or an unordered container could miss an entry
    // that is in it.
    EXPECT_EQ(hashOf(a), hashOf(b));
    EXPECT_EQ(a.steps[0], b.steps[0]);
    EXPECT_EQ(hashOf(a.steps[0]), hashOf(b.steps[0]));
    EXPECT_EQ(a.targets[1], b.targets[1]);
    EXPECT_EQ(hashOf(a.targets[1]), hashOf(b.targets[1]));

    KPIValue k = test::smallSnapshot().kpis[0];
    KPIValue l = k;
    k.deltaLabel = kComposed;
    l.deltaLabel = kDecomposed;
    EXPECT_EQ(k, l);
    EXPECT_EQ(hashOf(k), hashOf(l));
}

TEST(ModelEquality, ActionsDifferWhereTheirFieldsDiffer) {
    const NextBestAction base = test::smallSnapshot().actions[0];
    // Each edit changes one aspect of a fresh copy, so a failure names the field that the
    // comparison overlooked. The added space in the title shows that equivalence does not extend
    // to trimming.
    const std::vector<std::pair<const char*, std::function<void(NextBestAction&)>>> edits = {
        {"target order", [](NextBestAction& a) { std::swap(a.targets[0], a.targets[1]); }},
        {"title", [](NextBestAction& a) { a.title += " "; }},
        {"node link absent", [](NextBestAction& a) { a.targets[0].nodeID.reset(); }},
        {"verification kind absent", [](NextBestAction& a) { a.verificationKind.reset(); }},
        {"expected savings", [](NextBestAction& a) { a.savingsExpectedBytes += 1; }},
        {"gate", [](NextBestAction& a) { a.steps[0].isSafetyGate = false; }},
        {"basis", [](NextBestAction& a) { a.savingsBasis = SavingsBasis::physicalEstimate; }},
        {"one step fewer", [](NextBestAction& a) { a.steps.clear(); }},
    };
    for (const auto& [name, edit] : edits) {
        NextBestAction changed = base;
        edit(changed);
        EXPECT_NE(changed, base) << name;
    }
    // Confirms that the edits reached only their copies and that the fixture builds the same
    // action each time.
    EXPECT_EQ(base, test::smallSnapshot().actions[0]);
    KPIValue tile = test::smallSnapshot().kpis[0];
    KPIValue untoned = tile;
    // The fixture's tile has a tone, so this compares a set optional with an empty one.
    untoned.tone.reset();
    EXPECT_NE(tile, untoned);
}

TEST(ModelEquality, NodesAndFindingsCompareEveryField) {
    const auto snapshot = test::smallSnapshot();
    const ScanNode node = snapshot.nodes[1];
    ScanNode timed = node;
    // The fixture's file node has no modification time, so this sets an absent field instead of
    // changing a value.
    timed.modifiedAt = Timestamp{1};
    EXPECT_NE(node, timed);
    EXPECT_EQ(node, snapshot.nodes[1]);
    EXPECT_EQ(hashOf(node), hashOf(snapshot.nodes[1]));

    DuplicateSummary d = *node.duplicate;
    DuplicateSummary e = d;
    e.coveredPercent = 99.5;
    EXPECT_NE(d, e);

    DirectoryFingerprint f = *snapshot.nodes[0].directoryFingerprint;
    DirectoryFingerprint g = f;
    // The fixture leaves this hash empty, so the two fingerprints differ by presence.
    g.exactTreeHash = "sha256:bb";
    EXPECT_NE(f, g);

    // Node texts are exact, unlike action texts.
    ScanNode composed = node;
    ScanNode decomposed = node;
    composed.name = kComposed;
    decomposed.name = kDecomposed;
    EXPECT_NE(composed, decomposed);
}

TEST(ModelEnumerations, WireStringsAndCaseLists) {
    ASSERT_EQ(allFileCategories().size(), 11u);
    EXPECT_EQ(allFileCategories().back(), FileCategory::freeSpace);
    EXPECT_EQ(allCleanupRisks().front(), CleanupRisk::nearZero);
    EXPECT_EQ(allCleanupRisks().back(), CleanupRisk::protected_);
    EXPECT_EQ(toWire(CleanupRisk::protected_), "protected");
    ASSERT_EQ(allNodeKinds().size(), 9u);
    EXPECT_EQ(toWire(NodeKind::capacityPurgeable), "capacity_purgeable");

    for (const NodeKind k : allNodeKinds()) {
        NodeKind back{};
        EXPECT_TRUE(fromWire(toWire(k), back));
        // A roll-up is written as a folder; its identifier tells it apart (ScanNode::fromJson).
        EXPECT_EQ(back, k == NodeKind::rollUp ? NodeKind::directory : k);
    }
    for (const FileCategory c : allFileCategories()) {
        FileCategory back{};
        EXPECT_TRUE(fromWire(toWire(c), back));
        EXPECT_EQ(back, c);
    }
    // Starts from a known value so that the check after the loop can show that a refused text
    // leaves the output argument as it was.
    CleanupRisk risk = CleanupRisk::review;
    // Matching is exact: capitals, surrounding spaces, a hyphenated spelling and the empty text
    // are all refused.
    for (const char* text : {"Review", " review", "review ", "near-zero", ""}) {
        EXPECT_FALSE(fromWire(text, risk)) << text;
    }
    EXPECT_EQ(risk, CleanupRisk::review);
    ActionVerificationKind kind{};
    EXPECT_TRUE(fromWire("probable_file", kind));
    EXPECT_EQ(kind, ActionVerificationKind::probableFile);
    EXPECT_FALSE(fromWire("exact-file", kind));
}
