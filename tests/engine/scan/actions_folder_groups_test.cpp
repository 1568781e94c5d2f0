/*
 * Checks the review actions that directoryActions builds from groups of byte-identical folder
 * trees. The folderGroup helper fills an ExactDirectoryGroup, the engine turns a list of them into
 * NextBestAction values, and the tests compare ids, German texts, savings, steps and targets.
 * Savings are expected to follow the allocated bytes of the trees, while the summary and the
 * targets speak of logical bytes. The last test sends its analysis through maximalGroups first, so
 * the limit of 80 applies to what that call leaves over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {

// The decimal separator comes first, then the thousands separator, so 2000 bytes read "2.0 KB".
const NumberLocale englishFolders{".", ","};

// Each root occupies its logical size unless `allocated` says otherwise.
ExactDirectoryGroup folderGroup(std::string id, std::vector<std::string> paths, std::int64_t bytesPerRoot,
                                std::int64_t filesPerRoot, bool maximal = true,
                                std::optional<std::vector<std::int64_t>> allocated = std::nullopt) {
    ExactDirectoryGroup g;
    g.id = std::move(id);
    g.structureHash = "sha256:00";
    g.exactTreeHash = "sha256:11";
    // This must run before the paths are moved away below, because the default needs their count:
    // three paths of 1000 bytes give {1000, 1000, 1000}. An empty vector passed on purpose stays
    // empty, which is how a test says that no space is known.
    g.allocatedBytesPerPath = allocated.value_or(std::vector<std::int64_t>(paths.size(), bytesPerRoot));
    g.paths = std::move(paths);
    g.logicalBytesPerRoot = bytesPerRoot;
    g.filesPerRoot = filesPerRoot;
    g.isMaximal = maximal;
    return g;
}

} // namespace

TEST(ActionsFolderGroups, ThreeCopiesOfTenFiles) {
    const std::vector<std::string> paths = {"/srv/a/Album", "/srv/b/Album", "/srv/c/Album copy"};
    const auto actions = NativeFileScanner::directoryActions(
        {folderGroup("folder-0123456789abcdef0123", paths, 1000, 10)}, englishFolders);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    EXPECT_EQ(a.id, "review-folder-0123456789abcdef0123");
    EXPECT_EQ(a.title, "Exakte Kopien von Album prüfen");
    EXPECT_EQ(a.summary,
              "3 Ordnerbäume mit jeweils 10 Dateien sind byte-identisch. Die logische Überschneidung "
              "beträgt 2.0 KB; die physische Einsparung ohne gemeinsam genutzte Blöcke wird vor jeder Änderung "
              "neu gemessen.");
    EXPECT_EQ(a.method, "Papierkorbprüfung");
    EXPECT_EQ(a.risk, CleanupRisk::review);
    EXPECT_EQ(a.savingsLowerBoundBytes, 0);
    // One of the three trees stays, so two are counted: 2 × 1000 bytes here and 2 × 10 files in
    // affectedItems.
    EXPECT_EQ(a.savingsExpectedBytes, 2000);
    EXPECT_EQ(a.savingsUpperBoundBytes, 2000);
    EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate);
    EXPECT_EQ(a.affectedItems, 20);
    EXPECT_EQ(a.systemImage, "folder.badge.questionmark");
    EXPECT_EQ(a.verificationKind, ActionVerificationKind::exactDirectory);

    std::vector<std::string> stepIDs;
    for (const auto& s : a.steps) {
        stepIDs.push_back(s.id);
    }
    EXPECT_EQ(stepIDs, (std::vector<std::string>{"freshness", "canonical", "physical", "trash"}));
    // The three checks come before the move to the trash and are gates; the trash step itself is
    // not.
    EXPECT_TRUE(a.steps[0].isSafetyGate && a.steps[1].isSafetyGate && a.steps[2].isSafetyGate);
    EXPECT_FALSE(a.steps[3].isSafetyGate);
    // The built-in text; a shipped string table gives the Linux wording.
    EXPECT_EQ(a.steps[2].detail,
              "Logische Duplikatbytes getrennt von möglicherweise bereits geteilten APFS-Blöcken betrachten.");

    ASSERT_EQ(a.targets.size(), 3u);
    // The targets keep the group's order and include the tree that would stay, so there are three
    // of them against two trees' worth of savings.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string id = NativeFileScanner::stableID(paths[i]);
        EXPECT_EQ(a.targets[i].id, "target-" + id);
        EXPECT_EQ(a.targets[i].nodeID, "node-" + id);
        EXPECT_EQ(a.targets[i].pathHint, paths[i]);
        EXPECT_EQ(a.targets[i].logicalBytes, 1000);
        EXPECT_EQ(a.targets[i].affectedItems, 10);
    }
}

// Savings count the space the trees occupy: sparse images save their data, not their size, and a
// tree of hard links to another occupies nothing that removing it would free.
TEST(ActionsFolderGroups, SavingsCountTheSpaceOfTheTrees) {
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    constexpr std::int64_t kKiB = 1024;
    struct Case {
        const char* name;
        std::vector<std::int64_t> allocated;
        std::int64_t expected;
        std::int64_t upper;
    };
    // The expected value is the total less the largest tree, the upper bound the total less the
    // smallest. For {8, 0, 8} GiB that is 16 - 8 = 8 and 16 - 0 = 16; for three equal trees of 96
    // KiB both are 192 KiB.
    const Case cases[] = {
        {"sparse images", {96 * kKiB, 96 * kKiB, 96 * kKiB}, 192 * kKiB, 192 * kKiB},
        {"hard-linked copy", {8 * kGiB, 0, 8 * kGiB}, 8 * kGiB, 16 * kGiB},
        {"no space known", {}, 0, 0},
    };
    const std::vector<std::string> paths = {"/vm/a", "/vm/b", "/vm/c"};
    for (const Case& c : cases) {
        // The logical size is the same in all cases, so only the allocated bytes can move the
        // savings. With two files per tree and one tree kept, 2 × 2 = 4 items are affected, and
        // the logical overlap is 2 × 44 GB = 88 GB.
        const auto actions = NativeFileScanner::directoryActions(
            {folderGroup("folder-s", paths, 44 * 1'000'000'000LL, 2, true, c.allocated)}, englishFolders);
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const NextBestAction& a = actions[0];
        EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate) << c.name;
        EXPECT_EQ(a.savingsLowerBoundBytes, 0) << c.name;
        EXPECT_EQ(a.savingsExpectedBytes, c.expected) << c.name;
        EXPECT_EQ(a.savingsUpperBoundBytes, c.upper) << c.name;
        EXPECT_EQ(a.affectedItems, 4) << c.name;
        // The summary names the logical overlap, the targets their logical size.
        EXPECT_NE(a.summary.find("beträgt 88 GB;"), std::string::npos) << c.name << ": " << a.summary;
        EXPECT_EQ(a.targets[1].logicalBytes, 44 * 1'000'000'000LL) << c.name;
    }
}

TEST(ActionsFolderGroups, EmptyGroupNamesAFolder) {
    // Without paths there is no name to show and no copy to remove. The title falls back to
    // "Folder", and the counts must stop at 0 instead of reaching -1 copy, which would give -1000
    // bytes and -10 items.
    const auto actions = NativeFileScanner::directoryActions({folderGroup("folder-e", {}, 1000, 10)}, englishFolders);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, "Exakte Kopien von Folder prüfen");
    EXPECT_EQ(actions[0].savingsExpectedBytes, 0);
    EXPECT_EQ(actions[0].affectedItems, 0);
    EXPECT_TRUE(actions[0].targets.empty());
}

TEST(ActionsFolderGroups, OnlyTheFirst80MaximalGroupsBecomeActions) {
    ExactDirectoryAnalysis analysis;
    // The inner group is not maximal and stands first with the largest size, so it would show up
    // at the front if maximalGroups let it through.
    analysis.groups.push_back(folderGroup("folder-inner", {"/srv/a/x/in", "/srv/b/x/in"}, 5000, 1, false));
    for (int i = 0; i < 81; ++i) {
        analysis.groups.push_back(folderGroup("folder-" + std::to_string(i),
                                              {"/srv/a/" + std::to_string(i), "/srv/b/" + std::to_string(i)}, 100, 1));
    }
    const auto actions = NativeFileScanner::directoryActions(analysis.maximalGroups(), englishFolders);
    ASSERT_EQ(actions.size(), 80u);
    // The 81 maximal groups have equal sizes and keep their input order, so number 80 is the one
    // cut off.
    EXPECT_EQ(actions.front().id, "review-folder-0");
    EXPECT_EQ(actions.back().id, "review-folder-79");
}
