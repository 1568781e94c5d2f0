/*
 * Checks the actions that offer to clear a reclaimable folder such as a cache, a trash or build
 * output. Most tests call reclaimableAction directly and compare the German wording, risk,
 * savings, steps and the single target. The last test goes through reclaimableActions, which joins
 * a list of found folders with the directory aggregates by path and builds actions from the pairs
 * that have something to free.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scan/reclaimable_actions.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {
const NumberLocale englishReclaimable{".", ","};
}

TEST(ActionsReclaimable, CacheFolder) {
    const std::string path = "/srv/build/Caches";
    // The logical size of 10'000 and the allocated size of 12'000 differ on purpose: the summary
    // and savings must show the allocated one, the target the logical one.
    const auto a = NativeFileScanner::reclaimableAction(path, "Caches", ReclaimableKind::cache, 10'000, 12'000, 3,
                                                        englishReclaimable);
    const std::string id = NativeFileScanner::stableID(path);
    EXPECT_EQ(a.id, "reclaim-" + id);
    EXPECT_EQ(a.title, "Cache leeren: Caches");
    EXPECT_EQ(a.summary, "Zwischenspeicher. Apps legen ihn bei Bedarf neu an; der erste Start danach kann etwas "
                         "langsamer sein. Enthält 3 Dateien mit 12 KB.");
    EXPECT_EQ(a.method, "Papierkorb oder endgültig löschen");
    EXPECT_EQ(a.risk, CleanupRisk::conditionalLow);
    // The folder goes as a whole and no copy has to stay, so lower bound, expected value and upper
    // bound are the same.
    EXPECT_EQ(a.savingsLowerBoundBytes, 12'000);
    EXPECT_EQ(a.savingsExpectedBytes, 12'000);
    EXPECT_EQ(a.savingsUpperBoundBytes, 12'000);
    EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate);
    EXPECT_EQ(a.affectedItems, 3);
    EXPECT_EQ(a.systemImage, "arrow.triangle.2.circlepath");
    EXPECT_EQ(a.verificationKind, ActionVerificationKind::reclaimableDirectory);
    ASSERT_EQ(a.steps.size(), 3u);
    EXPECT_EQ(a.steps[0].id, "inspect");
    // The built-in text; a shipped string table gives the Linux wording.
    EXPECT_EQ(a.steps[0].detail, "Der Ordner wird als Ganzes entfernt. Bei Bedarf vorher im Finder ansehen.");
    EXPECT_EQ(a.steps[1].id, "method");
    EXPECT_EQ(a.steps[2].id, "execute");
    // Looking at the folder and choosing the method are gates before the step that removes it.
    EXPECT_TRUE(a.steps[0].isSafetyGate && a.steps[1].isSafetyGate);
    EXPECT_FALSE(a.steps[2].isSafetyGate);
    ASSERT_EQ(a.targets.size(), 1u);
    EXPECT_EQ(a.targets[0].id, "target-" + id);
    EXPECT_EQ(a.targets[0].nodeID, "node-" + id);
    EXPECT_EQ(a.targets[0].pathHint, path);
    EXPECT_EQ(a.targets[0].logicalBytes, 10'000);
    EXPECT_EQ(a.targets[0].affectedItems, 3);
}

// A trash is only emptied for good: its method and steps say so, never that it goes whole or into a
// trash.
TEST(ActionsReclaimable, ATrashIsEmptiedForGood) {
    const auto a = NativeFileScanner::reclaimableAction("/home/u/.local/share/Trash", "Trash", ReclaimableKind::trash,
                                                        10, 10, 2, englishReclaimable);
    EXPECT_EQ(a.method, "Endgültig löschen (Papierkorb leeren)");
    ASSERT_EQ(a.steps.size(), 3u);
    EXPECT_EQ(a.steps[0].id, "inspect");
    EXPECT_EQ(a.steps[1].id, "method");
    EXPECT_EQ(a.steps[2].id, "execute");
    // These phrases belong to the other kinds, whose folder is removed whole or may go to the
    // trash. No step of a trash may carry them over.
    for (const ActionPlanStep& step : a.steps) {
        EXPECT_EQ(step.detail.find("als Ganzes"), std::string::npos) << step.detail;
        EXPECT_EQ(step.title.find("Papierkorb oder"), std::string::npos) << step.title;
    }
    EXPECT_NE(a.steps[0].detail.find("endgültig gelöscht"), std::string::npos);
}

TEST(ActionsReclaimable, RiskByKind) {
    // Trash and temporary files carry the lowest risk here; caches, build output and logs can be
    // made anew or missed, so they rank one step more careful.
    const std::vector<std::pair<ReclaimableKind, CleanupRisk>> cases = {
        {ReclaimableKind::trash, CleanupRisk::nearZero},
        {ReclaimableKind::temporary, CleanupRisk::nearZero},
        {ReclaimableKind::cache, CleanupRisk::conditionalLow},
        {ReclaimableKind::buildArtifacts, CleanupRisk::conditionalLow},
        {ReclaimableKind::logs, CleanupRisk::conditionalLow},
    };
    for (const auto& [kind, risk] : cases) {
        const auto a = NativeFileScanner::reclaimableAction("/x/y", "y", kind, 1, 1, 1, englishReclaimable);
        EXPECT_EQ(a.risk, risk) << toWire(kind);
        EXPECT_EQ(a.systemImage, systemImage(kind));
    }
}

TEST(ActionsReclaimable, FolderWithoutRegularFilesStillCountsOneItem) {
    // The folder holds 4096 allocated bytes but no files. The action still counts the folder
    // itself as one item, while its target reports the true file count of 0.
    const auto a = NativeFileScanner::reclaimableAction(
        "/p/DerivedData", "DerivedData", ReclaimableKind::buildArtifacts, 0, 4096, 0, englishReclaimable);
    EXPECT_EQ(a.title, "Build-Artefakte leeren: DerivedData");
    EXPECT_EQ(a.affectedItems, 1);
    ASSERT_EQ(a.targets.size(), 1u);
    EXPECT_EQ(a.targets[0].affectedItems, 0);
}

TEST(ActionsReclaimable, CountsFollowTheLocale) {
    // The separators are swapped against the English locale: 12'345 files read "12.345" and
    // 2'500'000 bytes read "2,5 MB".
    const auto a = NativeFileScanner::reclaimableAction("/l/Logs", "Logs", ReclaimableKind::logs, 1, 2'500'000, 12'345,
                                                        NumberLocale{",", "."});
    EXPECT_EQ(a.summary, "Protokolldateien. Nur für Fehlersuche relevant. Enthält 12.345 Dateien mit 2,5 MB.");
}

TEST(ActionsReclaimable, OneFileIsSaidInTheSingular) {
    // A count of 1 needs "Datei" instead of "Dateien"; the rest of the sentence stays the same.
    const auto a = NativeFileScanner::reclaimableAction("/l/Logs", "Logs", ReclaimableKind::logs, 1, 2'500'000, 1,
                                                        NumberLocale{",", "."});
    EXPECT_EQ(a.summary, "Protokolldateien. Nur für Fehlersuche relevant. Enthält 1 Datei mit 2,5 MB.");
}

TEST(ActionsReclaimable, SelectionSkipsFoldersWithoutAggregateOrAllocatedBytes) {
    // The path is copied into the aggregate first and moved into the map key last, because the
    // name is still cut from it in between. Logical bytes are half the allocated ones, so a test
    // can tell which of the two was used.
    auto aggregate = [](std::string path, std::int64_t allocated, std::int64_t files) {
        DirectoryAggregate a;
        a.path = path;
        a.parentPath = "/w";
        a.name = path.substr(path.rfind('/') + 1);
        a.logicalBytes = allocated / 2;
        a.allocatedBytes = allocated;
        a.fileCount = files;
        return std::pair{std::move(path), a};
    };
    const std::unordered_map<std::string, DirectoryAggregate> directories = {
        aggregate("/w/.Trash", 8192, 2), aggregate("/w/empty/Caches", 0, 0), aggregate("/w/tmp", 4096, 0)};
    // Two of the four must drop out: Caches has an aggregate with 0 allocated bytes, and
    // node_modules has no aggregate although its entry here carries 4096. The tmp folder has no
    // files either but occupies 4096 bytes, so it stays.
    const std::vector<NativeFileScanner::ReclaimableFolder> kept = {
        {"/w/tmp", "tmp", ReclaimableKind::temporary, 4096},
        {"/w/empty/Caches", "Caches", ReclaimableKind::cache},
        {"/w/deep/node_modules", "node_modules", ReclaimableKind::buildArtifacts, 4096}, // no aggregate
        {"/w/.Trash", ".Trash", ReclaimableKind::trash, 8192},
    };
    const auto actions = NativeFileScanner::reclaimableActions(kept, directories, englishReclaimable);
    ASSERT_EQ(actions.size(), 2u);
    // The results follow the order of the list above, not that of the unordered map.
    EXPECT_EQ(actions[0].id, "reclaim-" + NativeFileScanner::stableID("/w/tmp"));
    // Half of the 4096 allocated bytes, as the helper set it.
    EXPECT_EQ(actions[0].targets[0].logicalBytes, 2048);
    EXPECT_EQ(actions[1].id, "reclaim-" + NativeFileScanner::stableID("/w/.Trash"));
    EXPECT_EQ(actions[1].savingsExpectedBytes, 8192);
    EXPECT_EQ(actions[1].affectedItems, 2);
}
