/*
 * Checks how groups of duplicate files are turned into review actions: their German texts, savings
 * range, steps and targets. A small builder makes each group, fileActions converts the list, and
 * the tests read the resulting actions. Whether a group was verified byte by byte selects the
 * wording, the risk and the verification kind, while the savings come from the space its members
 * occupy. Number formatting depends on the locale passed in, not on the language of the texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scan/duplicate_actions.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {

// The decimal separator comes first, the grouping separator second: 1000 bytes read "1.0 KB" with
// the first locale, and 1234 files read "1.234" with the second.
const NumberLocale english{".", ","};
const NumberLocale german{",", "."};

// Members occupy their logical size unless `allocated` says otherwise.
ExactDuplicateGroup fileGroup(std::string id, bool verified, std::vector<std::int64_t> sizes,
                              std::int64_t perCopy = 500, std::vector<std::int64_t> allocated = {}) {
    ExactDuplicateGroup g;
    g.id = std::move(id);
    g.contentHash = "sha256:00";
    // Set independently of the member sizes, so a test can tell apart which of the two a result
    // was computed from.
    g.logicalBytesPerCopy = perCopy;
    g.isByteVerified = verified;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // A list shorter than the sizes is allowed: members past its end fall back to their
        // logical size.
        const std::int64_t space = i < allocated.size() ? allocated[i] : sizes[i];
        g.members.push_back(
            DuplicateFileCandidate{"/srv/data/copy" + std::to_string(i) + "/Photo.jpg", sizes[i], space, "k", 0});
    }
    return g;
}

} // namespace

TEST(ActionsFileGroups, VerifiedGroupIsAnExactFileReview) {
    // One member is a byte larger so that the figures can be told apart. The overlap in the
    // summary is two further copies of 500, or 1.0 KB. The members occupy 1501 bytes together:
    // minus the largest that is 1000 expected, minus the smallest 1001 at most.
    const auto actions =
        NativeFileScanner::fileActions({fileGroup("duplicate-0123456789abcdef0123", true, {500, 500, 501})}, english);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    EXPECT_EQ(a.id, "review-duplicate-0123456789abcdef0123");
    EXPECT_EQ(a.title, "Exakte Kopien von Photo.jpg prüfen");
    EXPECT_EQ(a.summary,
              "3 Dateien sind byte-identisch. Die logische Überschneidung beträgt 1.0 KB; was Hardlinks oder "
              "gemeinsam genutzte Blöcke weiter belegen, zählt nicht zur erwarteten Einsparung und wird "
              "vor der Ausführung neu gemessen.");
    EXPECT_EQ(a.method, "Papierkorb oder symbolischer Link");
    EXPECT_EQ(a.risk, CleanupRisk::conditionalLow);
    // Space on disk: the copies but the largest (501) expected, all but the smallest at most.
    EXPECT_EQ(a.savingsLowerBoundBytes, 0);
    EXPECT_EQ(a.savingsExpectedBytes, 1000);
    EXPECT_EQ(a.savingsUpperBoundBytes, 1001);
    EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate);
    // One of the three copies stays, so two are affected, although all three are listed as
    // targets.
    EXPECT_EQ(a.affectedItems, 2);
    EXPECT_EQ(a.systemImage, "doc.on.doc.fill");
    EXPECT_EQ(a.verificationKind, ActionVerificationKind::exactFile);

    std::vector<std::string> stepIDs;
    for (const auto& s : a.steps) {
        stepIDs.push_back(s.id);
    }
    // The order is part of the contract: three safety gates come before the step that executes.
    EXPECT_EQ(stepIDs, (std::vector<std::string>{"freshness", "canonical", "method", "execute"}));
    EXPECT_TRUE(a.steps[0].isSafetyGate && a.steps[1].isSafetyGate && a.steps[2].isSafetyGate);
    EXPECT_FALSE(a.steps[3].isSafetyGate);
    EXPECT_EQ(a.steps[0].title, "Prüfsumme jedes Kandidaten neu bilden");

    ASSERT_EQ(a.targets.size(), 3u);
    const std::string path = "/srv/data/copy2/Photo.jpg";
    // The expected id is computed from the path by the scanner's own function, so the test holds
    // whatever form that id takes.
    const std::string id = NativeFileScanner::stableID(path);
    EXPECT_EQ(a.targets[2].id, "target-" + id);
    // The review target names no tree node: the file's node would be "node-" + the same id.
    EXPECT_EQ(a.targets[2].nodeID, "file-" + id);
    EXPECT_EQ(a.targets[2].pathHint, path);
    EXPECT_EQ(a.targets[2].logicalBytes, 501); // the member's own size
    for (const auto& t : a.targets) {
        EXPECT_EQ(t.affectedItems, 1);
    }
}

TEST(ActionsFileGroups, SampledGroupIsAProbableReview) {
    // The same kind of group, but not verified: it keeps four steps and the same expected savings,
    // while title, summary, risk and verification kind change.
    const auto actions =
        NativeFileScanner::fileActions({fileGroup("probable-0123456789abcdef0123", false, {500, 500, 500})}, english);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    EXPECT_EQ(a.title, "Wahrscheinliche Kopien von Photo.jpg prüfen");
    EXPECT_EQ(a.summary, "3 Dateien stimmen in Größe und Stichproben überein (Schnell-Scan). Vor jeder Ausführung wird "
                         "zwingend byte-genau verifiziert. Mögliche Einsparung: 1.0 KB.");
    EXPECT_EQ(a.risk, CleanupRisk::review);
    EXPECT_EQ(a.verificationKind, ActionVerificationKind::probableFile);
    EXPECT_EQ(a.savingsExpectedBytes, 1000);
    EXPECT_EQ(a.steps.size(), 4u);
}

// Savings count the space the copies occupy, never their logical size; the exact summary still
// names the logical overlap, the probable one the savings.
TEST(ActionsFileGroups, SavingsCountTheSpaceOfTheCopies) {
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    constexpr std::int64_t kKiB = 1024;
    struct Case {
        const char* name;
        bool verified;
        std::vector<std::int64_t> allocated;
        std::int64_t expected;
        std::int64_t upper;
        const char* summaryPart;
    };
    // Every copy is 8 GiB long, so the overlap is 2 × 8 GiB = 17,179,869,184 bytes, shown as 17 GB
    // in decimal units. Where one copy is written out in full, the expected figure assumes that
    // this largest one stays and counts 2 × 64 KiB; the upper bound assumes a small one stays and
    // counts 8 GiB + 64 KiB. 128 KiB is 131,072 bytes, hence 131 KB.
    const Case cases[] = {
        {"three sparse copies", true, {64 * kKiB, 64 * kKiB, 64 * kKiB}, 128 * kKiB, 128 * kKiB, "beträgt 17 GB;"},
        {"one written out", true, {8 * kGiB, 64 * kKiB, 64 * kKiB}, 128 * kKiB, 8 * kGiB + 64 * kKiB, "beträgt 17 GB;"},
        {"probable sparse copies",
         false,
         {64 * kKiB, 64 * kKiB, 64 * kKiB},
         128 * kKiB,
         128 * kKiB,
         "Mögliche Einsparung: 131 KB."},
    };
    for (const Case& c : cases) {
        const auto actions =
            NativeFileScanner::fileActions({fileGroup(c.verified ? "duplicate-s" : "probable-s", c.verified,
                                                      {8 * kGiB, 8 * kGiB, 8 * kGiB}, 8 * kGiB, c.allocated)},
                                           english);
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const NextBestAction& a = actions[0];
        EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate) << c.name;
        EXPECT_EQ(a.savingsLowerBoundBytes, 0) << c.name;
        EXPECT_EQ(a.savingsExpectedBytes, c.expected) << c.name;
        EXPECT_EQ(a.savingsUpperBoundBytes, c.upper) << c.name;
        EXPECT_EQ(a.affectedItems, 2) << c.name;
        EXPECT_NE(a.summary.find(c.summaryPart), std::string::npos) << c.name << ": " << a.summary;
        for (const ActionTarget& t : a.targets) {
            EXPECT_EQ(t.logicalBytes, 8 * kGiB) << c.name; // targets keep their logical size
        }
    }
}

TEST(ActionsFileGroups, EmptyGroupAndLocaleGrouping) {
    // A group without members still yields an action. The title falls back to "File" since there
    // is no path to take a name from, and the affected count stops at 0 instead of going to -1.
    const auto empty = NativeFileScanner::fileActions({fileGroup("duplicate-e", true, {})}, english);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].title, "Exakte Kopien von File prüfen");
    EXPECT_EQ(empty[0].savingsExpectedBytes, 0);
    EXPECT_EQ(empty[0].affectedItems, 0);
    EXPECT_TRUE(empty[0].targets.empty());

    // Counts and byte amounts follow the user's locale: a German locale groups with a point.
    const auto many = NativeFileScanner::fileActions(
        {fileGroup("duplicate-m", true, std::vector<std::int64_t>(1234, 2500), 2500)}, german);
    ASSERT_EQ(many.size(), 1u);
    // The cut counts bytes; it is exact because these first 20 characters are plain ASCII.
    EXPECT_EQ(many[0].summary.substr(0, 20), "1.234 Dateien sind b");
    EXPECT_NE(many[0].summary.find("beträgt 3,1 MB;"), std::string::npos) << many[0].summary;
    EXPECT_EQ(many[0].affectedItems, 1233);
}

TEST(ActionsFileGroups, OnlyTheFirst400GroupsBecomeActions) {
    std::vector<ExactDuplicateGroup> groups;
    // One group more than the limit, alternating between verified and sampled, so both kinds count
    // toward the same 400.
    for (int i = 0; i < 401; ++i) {
        groups.push_back(fileGroup("duplicate-" + std::to_string(i), i % 2 == 0, {10, 10}));
    }
    const auto actions = NativeFileScanner::fileActions(groups, english);
    ASSERT_EQ(actions.size(), 400u);
    EXPECT_EQ(actions.front().id, "review-duplicate-0");
    // Input order is kept and the tail is cut: index 399 is the last one in, and index 400 gets no
    // action.
    EXPECT_EQ(actions.back().id, "review-duplicate-399");
}
