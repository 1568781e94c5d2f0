/*
 * Runs whole scans over temporary folder trees and checks the finished snapshots: totals, node
 * tree, tiles, actions, notes and errors. A scan takes a root, options and a cancellation token,
 * and optionally a progress handler and a handler for the preliminary snapshot, which arrives
 * after the walk and before duplicate results exist. Several tests therefore compare the
 * preliminary snapshot with the final one, or a verifying scan with a display-only one. Limits are
 * set low enough for tiny trees to reach them, and the exact German notes and labels are part of
 * what is checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "engine/scan/native_file_scanner.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

NativeScanOptions options() { return test::scanOptions(); }

// Collects every report; the analyses may report from worker threads.
struct Reports {
    // Guards the list below, which the handler may fill from several threads at once.
    std::mutex mutex;
    std::vector<NativeScanProgress> all;
    // The returned handler keeps a pointer to this object, so a Reports must outlive the scan it
    // is passed to and stay at the same address.
    NativeScanProgressHandler handler() {
        return [this](const NativeScanProgress& p) {
            std::lock_guard lock(mutex);
            all.push_back(p);
        };
    }
    // Takes the same lock as the handler, so it must not be called while that mutex is held.
    std::size_t count(NativeScanStage stage) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [stage](const auto& p) { return p.stage == stage; }));
    }
};

std::string contents(char seed, std::size_t size) { return test::patternedContents(seed, size); }

// Checks that ids are unique, that every node has a parent which is either "root" or another
// listed node, and that all nodes share one volume. An empty snapshot passes, as front() is only
// reached inside the loop. A failed ASSERT leaves just this helper, not the calling test.
void expectTreeResolves(const ScanSnapshot& snapshot) {
    std::set<std::string> ids;
    for (const auto& node : snapshot.nodes) {
        EXPECT_TRUE(ids.insert(node.id).second) << "duplicate node id " << node.id;
    }
    // A second pass is needed because a node may be listed before its parent; the ids must be
    // complete before any parent is looked up.
    for (const auto& node : snapshot.nodes) {
        ASSERT_TRUE(node.parentID) << node.id;
        EXPECT_TRUE(*node.parentID == "root" || ids.count(*node.parentID)) << node.id << " → " << *node.parentID;
        EXPECT_EQ(node.volumeID, snapshot.nodes.front().volumeID);
    }
}

} // namespace

TEST(NativeFileScanner, EndToEndFixture) {
    test::TempTree tree;
    test::buildMixedTree(tree);

    Reports reports;
    std::vector<ScanSnapshot> partials;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options(), token, reports.handler(),
                                                          [&](const ScanSnapshot& s) { partials.push_back(s); });

    // Items: 6 folders (docs, backup, pair, pair/one, pair/two, build, build/node_modules, build/node_modules/pkg)
    EXPECT_EQ(snapshot.totalFolderCount, 8);
    // Regular files: 10 written + the sparse file + the NFD file + the bad name + the FIFO (kind file).
    EXPECT_EQ(snapshot.totalFileCount, 12);
    // Absent notes, not an empty list, are the sign that no limit was reached.
    EXPECT_FALSE(snapshot.analysisNotes);
    expectTreeResolves(snapshot);

    // The handler runs exactly once per scan; the ASSERT also keeps front() below from reading an
    // empty vector.
    ASSERT_EQ(partials.size(), 1u);
    const ScanSnapshot& partial = partials.front();
    // Identity, root and totals are already settled when the walk ends, so both snapshots must
    // agree on them.
    EXPECT_EQ(partial.scanID, snapshot.scanID);
    EXPECT_EQ(partial.scannedAt, snapshot.scannedAt);
    EXPECT_EQ(partial.rootName, snapshot.rootName);
    EXPECT_EQ(partial.rootPath, snapshot.rootPath);
    EXPECT_EQ(partial.volumeName, snapshot.volumeName);
    EXPECT_EQ(partial.totalCapacityBytes, snapshot.totalCapacityBytes);
    EXPECT_EQ(partial.scannedAllocatedBytes, snapshot.scannedAllocatedBytes);
    EXPECT_EQ(partial.totalFileCount, snapshot.totalFileCount);
    // Actions and the duplicate marks on nodes come from the later analyses and must not appear
    // early.
    EXPECT_TRUE(partial.actions.empty());
    for (const auto& node : partial.nodes) {
        EXPECT_FALSE(node.duplicate);
        EXPECT_FALSE(node.folderMatch);
    }
    expectTreeResolves(partial);

    // The hidden tree is neither counted nor sized; the sparse file counts its blocks only.
    EXPECT_LT(snapshot.scannedAllocatedBytes, 10 * 1024 * 1024);
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means
    // "starts with". The id checks below use the same idiom.
    EXPECT_EQ(snapshot.scanID.rfind("scan-", 0), 0u);

    std::vector<std::string> actionIDs;
    for (const auto& a : snapshot.actions) {
        actionIDs.push_back(a.id);
    }
    // Ends the test before the fixed indexes below could run past a short list, and prints the ids
    // that were found.
    ASSERT_GE(actionIDs.size(), 3u) << ::testing::PrintToString(actionIDs);
    // The identical folder pair (80,005 bytes per copy) ranks first, then the duplicate file pair, then build.
    EXPECT_EQ(actionIDs[0].rfind("review-folder-", 0), 0u) << actionIDs[0];
    EXPECT_EQ(actionIDs[1].rfind("review-duplicate-", 0), 0u) << actionIDs[1];
    // Only the first two places are fixed here; the reclaim action may stand anywhere in the list.
    EXPECT_NE(std::find_if(actionIDs.begin(), actionIDs.end(),
                           [](const std::string& id) { return id.rfind("reclaim-", 0) == 0; }),
              actionIDs.end());

    // One marked node of each kind is enough: this shows that results reach the node tree as well
    // as the action list.
    bool duplicateOnNode = false;
    bool folderMatchOnNode = false;
    for (const auto& node : snapshot.nodes) {
        duplicateOnNode = duplicateOnNode || node.duplicate.has_value();
        folderMatchOnNode = folderMatchOnNode || node.folderMatch.has_value();
    }
    EXPECT_TRUE(duplicateOnNode);
    EXPECT_TRUE(folderMatchOnNode);

    EXPECT_EQ(reports.count(NativeScanStage::aggregating), 1u);
    // The 20 counted files and folders stay below the 256 items at which the cadence test sees a
    // second report.
    EXPECT_EQ(reports.count(NativeScanStage::enumerating), 1u);

    // The snapshot survives the history store.
    const ScanSnapshotStore store(tree.path("history/scan-index.sqlite"));
    // The store's path lies inside the scanned tree, but the scan is already over, so the database
    // cannot alter the figures compared here.
    store.save(snapshot);
    const auto back = store.snapshot(snapshot.scanID);
    ASSERT_TRUE(back);
    // Dates are stored in whole seconds; everything else comes back as it was.
    EXPECT_EQ(dumpCompact(back->toJson()), dumpCompact(snapshot.toJson()));
    EXPECT_EQ(back->actions, snapshot.actions);
}

// Thousands of copies in groups of very different sizes: a folder's duplicate bytes are the sum
// over every copy below it, and each copy shown as a node names its own group and count.
TEST(NativeFileScanner, ManyCopiesSumIntoTheirFoldersAndNameTheirGroups) {
    test::TempTree tree;
    struct Copies {
        std::string folder;
        std::string contents;
        std::int64_t count;
    };
    // Each set has its own content length (1, 2 and 3 bytes), so a file's size alone tells which
    // set it belongs to. "b/c" lies inside "b" to show that a parent's sum includes the copies of
    // its subfolder.
    const std::vector<Copies> sets{{"a", "x", 5000}, {"b", "yy", 3}, {"b/c", "zzz", 4000}};
    for (const Copies& set : sets) {
        tree.mkdir(set.folder);
        for (std::int64_t i = 0; i < set.count; ++i) {
            tree.write(set.folder + "/copy-" + std::to_string(i), set.contents);
        }
    }
    NativeScanOptions o = options();
    // The default minimum would leave out files this small, and the candidate limit has to stay
    // above the 9,003 files written, or the check would stop early and the sums would fall short.
    o.minimumExactDuplicateFileSize = 1;
    o.maximumExactDuplicateCandidates = 20000;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), o, token, {}, {});

    // Finds a folder by its last path component, so "b/c" is asked for as "c". ASSERT cannot be
    // used in a lambda that returns a value, hence the recorded failure and the impossible size
    // -1.
    const auto duplicateBytes = [&](std::string_view name) -> std::int64_t {
        for (const ScanNode& node : snapshot.nodes) {
            if (node.name == name && node.kind == NodeKind::directory) {
                return node.sizes.duplicateMemberBytes;
            }
        }
        ADD_FAILURE() << "no folder " << name;
        return -1;
    };
    EXPECT_EQ(duplicateBytes("a"), 5000);
    // The three 2-byte copies directly in b give 6 bytes and the 4,000 copies of 3 bytes in b/c
    // give 12,000, together 12,006.
    EXPECT_EQ(duplicateBytes("b"), 3 * 2 + 4000 * 3);
    EXPECT_EQ(duplicateBytes("c"), 4000 * 3);

    std::map<std::int64_t, std::set<std::string>> groupsBySize; // of the copies shown
    for (const ScanNode& node : snapshot.nodes) {
        if (!node.duplicate) {
            continue;
        }
        // Maps a node back to its set by size: a 2-byte node can only be a copy of "yy", so its
        // copy count must be 3.
        const auto set = std::find_if(sets.begin(), sets.end(), [&](const Copies& c) {
            return static_cast<std::int64_t>(c.contents.size()) == node.sizes.logicalBytes;
        });
        ASSERT_NE(set, sets.end()) << node.name;
        // The count covers the whole group, including copies that are not shown as nodes.
        EXPECT_EQ(node.duplicate->copyCount, set->count) << node.name;
        EXPECT_EQ(node.duplicate->sharedBytes, node.sizes.logicalBytes) << node.name;
        groupsBySize[node.sizes.logicalBytes].insert(node.duplicate->groupID);
    }
    ASSERT_EQ(groupsBySize.size(), 3u); // each set has copies among the shown files
    for (const auto& [size, groups] : groupsBySize) {
        // All shown copies of one size must carry the same group id; a second id would mean that
        // one set had been split.
        EXPECT_EQ(groups.size(), 1u) << size;
    }
}

// A display-only scan hands its preliminary nodes on to the final snapshot instead of building
// them again: the same nodes as the preliminary snapshot's, and as a scan without a taker of it.
TEST(NativeFileScanner, DisplayOnlyScanKeepsThePreliminaryNodes) {
    test::TempTree tree;
    test::buildMixedTree(tree);
    NativeScanOptions displayOnly = options();
    displayOnly.duplicateVerification = DuplicateVerificationDepth::none;
    NativeScanCancellation token;
    std::vector<ScanSnapshot> partials;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), displayOnly, token, {},
                                                          [&](const ScanSnapshot& s) { partials.push_back(s); });
    // This scan has no handler for the preliminary snapshot, so its nodes must come out the same
    // without that step.
    const ScanSnapshot alone = NativeFileScanner::scan(tree.root(), displayOnly, token);
    ASSERT_EQ(partials.size(), 1u);
    // Keeps the comparisons below from passing on two empty or nearly empty lists.
    ASSERT_GT(snapshot.nodes.size(), 10u);
    EXPECT_EQ(snapshot.nodes, partials.front().nodes);
    EXPECT_EQ(snapshot.nodes, alone.nodes);
    EXPECT_EQ(snapshot.kpis, alone.kpis);
    EXPECT_EQ(snapshot.actions, alone.actions);
}

// The first enumerating report comes even for an empty folder and carries a count of 0. A folder
// of 256 files brings exactly one more, hence 2.
TEST(NativeFileScanner, EmptyFolderAndProgressCadence) {
    test::TempTree empty;
    Reports reports;
    int partials = 0;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(empty.root(), options(), token, reports.handler(),
                                                          [&](const ScanSnapshot&) { ++partials; });
    EXPECT_EQ(partials, 1);
    EXPECT_FALSE(snapshot.analysisNotes);
    EXPECT_TRUE(snapshot.nodes.empty());
    // Has to hold before front() is read in the next check.
    ASSERT_EQ(reports.count(NativeScanStage::enumerating), 1u);
    EXPECT_EQ(reports.all.front().discoveredItems, 0);
    // The tiles do not depend on there being nodes: an empty folder still has all five.
    EXPECT_EQ(snapshot.kpis.size(), 5u);

    test::TempTree full;
    for (int i = 0; i < 256; ++i) {
        full.write("f" + std::to_string(i), "x");
    }
    Reports cadence;
    NativeFileScanner::scan(full.root(), options(), token, cadence.handler());
    EXPECT_EQ(cadence.count(NativeScanStage::enumerating), 2u);
}

TEST(NativeFileScanner, LimitsLeaveNotes) {
    test::TempTree tree;
    tree.write("a", "1");
    tree.write("b", "2");
    tree.write("c", "3");
    NativeScanCancellation token;

    NativeScanOptions folderLimit = test::scanOptions();
    // The tree holds just three files, so a limit of 3 is already reached, and the number
    // reappears in the note.
    folderLimit.maximumDirectoryFingerprintEntries = 3;
    const ScanSnapshot limited = NativeFileScanner::scan(tree.root(), folderLimit, token);
    ASSERT_TRUE(limited.analysisNotes);
    ASSERT_EQ(limited.analysisNotes->size(), 1u);
    EXPECT_EQ(limited.analysisNotes->front(),
              "Die Prüfung identischer Ordnerbäume wurde bei 3 Elementen beendet. Für diese Analyse bitte einen "
              "kleineren Ordner scannen.");

    NativeScanOptions displayOnly = test::scanOptions();
    displayOnly.duplicateVerification = DuplicateVerificationDepth::none;
    const ScanSnapshot shown = NativeFileScanner::scan(tree.root(), displayOnly, token);
    ASSERT_TRUE(shown.analysisNotes);
    // The display-only note stands first in the list, whatever may follow it.
    EXPECT_EQ(shown.analysisNotes->front(),
              "Nur-Anzeige-Scan: Die Speicherbelegung wurde vollständig erfasst, Duplikate und identische Ordnerbäume "
              "wurden nicht gesucht.");
    for (const auto& action : shown.actions) {
        // Review actions rest on duplicate findings, so a scan that never looked for any must not
        // offer one. Other actions remain allowed.
        EXPECT_EQ(action.id.rfind("review-", 0), std::string::npos);
    }
}

namespace {

// Returns a reference into the snapshot, which must therefore be a named object that outlives the
// result. An unknown id throws, which ends the test, because ASSERT is not possible in a function
// with a return value.
const KPIValue& tileOf(const ScanSnapshot& snapshot, std::string_view id) {
    const auto found =
        std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(), [id](const KPIValue& tile) { return tile.id == id; });
    if (found == snapshot.kpis.end()) throw std::runtime_error("no tile " + std::string(id));
    return *found;
}

} // namespace

// A hundred clones of one small repository: none of its files reaches the file-copy minimum, yet 99
// of the hundred trees repeat the first, and the share says so.
TEST(NativeFileScanner, DuplicateShareHoldsIdenticalFoldersOfSmallFiles) {
    test::TempTree tree;
    for (int clone = 0; clone < 100; ++clone) {
        const std::string folder = "clones/repo" + std::to_string(clone) + "/";
        // The seed and size are the same for every clone, which makes the folders identical, while
        // the three seeds keep the files within a clone different.
        tree.write(folder + "README", contents('r', 3000));
        tree.write(folder + "src/main.c", contents('m', 5000));
        tree.write(folder + "src/util.c", contents('u', 7000));
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options(), token);
    const KPIValue& share = tileOf(snapshot, "duplicate-ratio");
    // By content, each clone holds 15,000 bytes, so the 99 repeats are 1,485,000 of 1,500,000
    // bytes, or 99 percent.
    EXPECT_NEAR(share.value, 99.0, 0.5);
    EXPECT_GT(tileOf(snapshot, "exact-folder-bytes").value, 0);
}

// Two identical folders and a larger lone file: a small limit stops each check short of them. The
// snapshot then records the limit as figures (kept through its stored form), writes its note, and
// the tile of each figure the check gave says that it stopped instead of a bare 0.
TEST(NativeFileScanner, ALimitThatStoppedACheckIsSaidWhereItsFigureStands) {
    test::TempTree tree;
    const std::string data = contents('p', 80000);
    tree.write("pair/one/data.bin", data);
    tree.write("pair/one/notes.txt", "hello");
    tree.write("pair/two/data.bin", data);
    tree.write("pair/two/notes.txt", "hello");
    tree.write("lone/big.bin", contents('b', 90000));
    // Sizes run from 100 to 129 bytes, so no two of these files are copies. They are there for
    // their number: without them the tree has only 9 files and folders below its root, fewer than
    // the 10 allowed in the first case.
    for (int i = 0; i < 30; ++i) {
        tree.write("more/f" + std::to_string(i), contents('m', 100 + static_cast<std::size_t>(i)));
    }
    NativeScanCancellation token;

    // The baseline under the default limits: both figures are above 0 and carry their usual
    // labels, so the differences in the cases below come from the limit alone.
    const ScanSnapshot full = NativeFileScanner::scan(tree.root(), options(), token);
    EXPECT_FALSE(full.analysisLimits);
    EXPECT_FALSE(full.analysisNotes);
    EXPECT_GT(tileOf(full, "exact-folder-bytes").value, 0);
    EXPECT_GT(tileOf(full, "duplicate-ratio").value, 0);
    EXPECT_EQ(tileOf(full, "exact-folder-bytes").deltaLabel, "logische Überschneidung · größte Wurzeln");

    // The two numbers are the limits set for the scan; the rest is what is expected of it. In the
    // expected limits, nullopt stands for a limit that was not reached.
    struct Case {
        const char* name;
        std::int64_t candidates;
        std::int64_t entries;
        AnalysisLimits limits;
        const char* note;
        const char* foldersDelta;
        const char* ratioDelta;
    };
    // Each row puts one limit within reach and leaves the other far above the tree's 35 files, so
    // exactly one note can arise.
    const Case cases[] = {
        {"folder-tree entries",
         100'000,
         10,
         {std::nullopt, 10},
         "Die Prüfung identischer Ordnerbäume wurde bei 10 Elementen beendet. Für diese Analyse bitte einen "
         "kleineren Ordner scannen.",
         "Prüfung bei 10 Elementen beendet",
         "Dateikopien ab 66 KB und identische Ordner · exakt verifiziert"},
        // The two largest files are the lone one and one copy: the pair is never compared.
        {"duplicate candidates",
         2,
         75'000,
         {2, std::nullopt},
         "Die exakte Duplikatprüfung wurde zum Schutz des Arbeitsspeichers auf 2 Dateien begrenzt. Für "
         "vollständige Ergebnisse bitte einen kleineren Ordner scannen.",
         "logische Überschneidung · größte Wurzeln",
         "nur die 2 größten Dateien geprüft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeScanOptions limited = options();
        limited.maximumExactDuplicateCandidates = c.candidates;
        limited.maximumDirectoryFingerprintEntries = c.entries;
        // Stays empty if the handler never runs, which the ASSERT further down would catch.
        std::optional<ScanSnapshot> preliminary;
        const ScanSnapshot snapshot =
            NativeFileScanner::scan(tree.root(), limited, token, {}, [&](const ScanSnapshot& s) { preliminary = s; });
        ASSERT_TRUE(snapshot.analysisNotes);
        EXPECT_EQ(*snapshot.analysisNotes, std::vector<std::string>{c.note});
        ASSERT_TRUE(snapshot.analysisLimits);
        EXPECT_EQ(*snapshot.analysisLimits, c.limits);
        EXPECT_EQ(tileOf(snapshot, "exact-folder-bytes").deltaLabel, c.foldersDelta);
        EXPECT_EQ(tileOf(snapshot, "duplicate-ratio").deltaLabel, c.ratioDelta);
        // This tile counts groups of files and of folders, so either limit must change its label;
        // the new wording is left open.
        EXPECT_NE(tileOf(snapshot, "exact-groups").deltaLabel, "Datei- und maximale Ordnergruppen");
        // Whatever the limit cut away is missing from the figure, which says so.
        if (c.limits.folderTreeEntries) {
            // A stopped folder check gives no partial sum: the figure is 0, and only the label
            // tells this apart from a tree without identical folders.
            EXPECT_EQ(tileOf(snapshot, "exact-folder-bytes").value, 0);
        }
        if (c.limits.duplicateCandidates) {
            // Only the identical folders are left in the share: the lone file's pair was never compared.
            EXPECT_LE(tileOf(snapshot, "duplicate-ratio").value, tileOf(full, "duplicate-ratio").value);
        }
        // The preliminary snapshot knows the limits from the walk already.
        ASSERT_TRUE(preliminary);
        EXPECT_EQ(preliminary->analysisLimits, snapshot.analysisLimits);
        EXPECT_EQ(tileOf(*preliminary, "exact-folder-bytes").deltaLabel, c.foldersDelta);
        // A stored snapshot keeps them.
        EXPECT_EQ(ScanSnapshot::fromJson(snapshot.toJson()).analysisLimits, snapshot.analysisLimits);
    }
}

// Scans one small tree twice for each pair of limits, first verifying and then display-only, and
// compares the notes about limits and the file totals.
TEST(NativeFileScanner, DisplayOnlyScanReachesTheLimitsAsAVerifyingOne) {
    // A display-only scan only counts the duplicate inputs; the limits, and so the notes, must
    // come out exactly as where they are kept.
    test::TempTree tree;
    tree.write("a", "1");
    tree.write("b", "22");
    tree.write("d/c", "333");
    tree.write("d/e", "4444");
    // A link beside the four regular files makes sure that both kinds of scan treat such an entry
    // alike when they count towards the limits.
    tree.symlink("d/link", "a");
    struct Case {
        std::int64_t candidates;
        std::int64_t entries;
    };
    std::size_t reached = 0;
    // The pairs lie around the size of the tree: 4 candidates equal its four files and 3 is one
    // too few, 7 and 6 entries probe the other limit in the same way, and 100 is out of reach for
    // both.
    for (const Case c : {Case{4, 7}, Case{3, 7}, Case{4, 6}, Case{0, 1}, Case{1, 2}, Case{100, 100}}) {
        NativeScanOptions v = test::scanOptions();
        v.maximumExactDuplicateCandidates = c.candidates;
        v.maximumDirectoryFingerprintEntries = c.entries;
        // The files are 1 to 4 bytes long and would not count as candidates under a higher
        // minimum.
        v.minimumExactDuplicateFileSize = 1;
        NativeScanCancellation token;
        const ScanSnapshot verifying = NativeFileScanner::scan(tree.root(), v, token);
        // Only the verification depth changes between the two scans; the limits stay as set above.
        v.duplicateVerification = DuplicateVerificationDepth::none;
        const ScanSnapshot shown = NativeFileScanner::scan(tree.root(), v, token);
        ASSERT_TRUE(shown.analysisNotes); // the display-only note at least
        // A scan without notes has no list at all, so it is turned into an empty one for the
        // comparison.
        std::vector<std::string> expected = verifying.analysisNotes.value_or(std::vector<std::string>{});
        std::vector<std::string> limits = *shown.analysisNotes;
        // Removes the notes that do not concern limits: the display-only note from one list and
        // notes on the checksum cache from the other. What is left must match in wording and
        // order.
        std::erase_if(limits, [](const std::string& note) { return note.rfind("Nur-Anzeige-Scan", 0) == 0; });
        std::erase_if(expected, [](const std::string& note) { return note.rfind("Prüfsummen-Cache", 0) == 0; });
        EXPECT_EQ(limits, expected) << "candidates " << c.candidates << ", entries " << c.entries;
        EXPECT_EQ(shown.totalFileCount, verifying.totalFileCount);
        // Adds up the limit notes of all pairs. Without this sum, a tree that reached no limit
        // would pass by comparing empty lists.
        reached += expected.size();
    }
    EXPECT_GE(reached, 4u); // the table does reach both limits
}

TEST(NativeFileScanner, CandidateLimitNoteUsesLocaleGrouping) {
    test::TempTree tree;
    // One file more than the limit of 1,000, and a limit of four digits, the smallest length at
    // which a thousands separator shows.
    for (int i = 0; i < 1001; ++i) {
        tree.write("f" + std::to_string(i), std::to_string(i));
    }
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    NativeScanOptions v = test::scanOptions();
    v.maximumExactDuplicateCandidates = 1000;
    v.minimumExactDuplicateFileSize = 1;
    NativeScanCancellation token;
    // The note is worded during the scan, so the German locale has to be in the environment
    // throughout this call; 1000 then reads "1.000".
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token);
    ::unsetenv("LC_ALL");
    ASSERT_TRUE(snapshot.analysisNotes);
    EXPECT_EQ(snapshot.analysisNotes->front(),
              "Die exakte Duplikatprüfung wurde zum Schutz des Arbeitsspeichers auf 1.000 Dateien begrenzt. Für "
              "vollständige Ergebnisse bitte einen kleineren Ordner scannen.");
}

TEST(NativeFileScanner, RootErrors) {
    test::TempTree tree;
    const std::string file = tree.write("file", "x");
    tree.write("real/inner.txt", "inside");
    tree.symlink("alias", "real");
    NativeScanCancellation token;
    // Turns the outcome into a value that can be compared: the error's kind, or an empty optional
    // if the scan succeeded, which equals no kind and so fails the check. Other exceptions pass
    // through.
    auto kindOf = [&](const std::string& root) {
        try {
            NativeFileScanner::scan(root, options(), token);
        } catch (const NativeScanError& e) {
            return std::optional(e.kind());
        }
        return std::optional<NativeScanError::Kind>();
    };
    EXPECT_EQ(kindOf(file), NativeScanError::Kind::rootIsNotDirectory);
    // A path that does not exist is reported with the same kind as a path that names a file.
    EXPECT_EQ(kindOf(tree.path("missing")), NativeScanError::Kind::rootIsNotDirectory);

    // A link given as the root is followed, and the snapshot takes the name of the target folder,
    // not that of the link.
    const ScanSnapshot viaLink = NativeFileScanner::scan(tree.path("alias"), options(), token);
    EXPECT_EQ(viaLink.rootName, "real");
    EXPECT_EQ(viaLink.totalFileCount, 1);

    // Permission bits do not stop the superuser from reading a folder with mode 0, so the check
    // would fail there.
    if (!test::TempTree::runningAsRoot()) {
        tree.mkdir("closed", 0);
        EXPECT_EQ(kindOf(tree.path("closed")), NativeScanError::Kind::rootIsInaccessible);
    }
}

TEST(NativeFileScanner, CancellationDuringTheWalkAndDuringDuplicateDetection) {
    test::TempTree tree;
    for (int i = 0; i < 600; ++i) {
        tree.write("d/f" + std::to_string(i), "x");
    }
    // Two equal files of 70,000 bytes give the duplicate detection something to compare in the
    // second block.
    tree.write("big1", contents('q', 70000));
    tree.write("big2", contents('q', 70000));

    {
        // Each block has its own token, so the cancellation in the first cannot carry over into
        // the second.
        NativeScanCancellation token;
        int partials = 0;
        EXPECT_THROW(NativeFileScanner::scan(
                         tree.root(), options(), token,
                         [&](const NativeScanProgress& p) {
                             if (p.stage == NativeScanStage::enumerating) {
                                 // Cancels from inside the progress handler, while the walk is
                                 // still running; the scan must then throw without ever handing
                                 // out a preliminary snapshot.
                                 token.cancel();
                             }
                         },
                         [&](const ScanSnapshot&) { ++partials; }),
                     NativeScanError);
        EXPECT_EQ(partials, 0);
    }
    {
        NativeScanCancellation token;
        int partials = 0;
        try {
            NativeFileScanner::scan(tree.root(), options(), token, {}, [&](const ScanSnapshot&) {
                ++partials;
                // The preliminary snapshot marks the end of the walk, so cancelling here hits the
                // analyses that follow. The scan must still throw instead of returning a result
                // without them.
                token.cancel();
            });
            // Reached only if the scan returned normally despite the cancelled token.
            FAIL() << "expected cancellation";
        } catch (const NativeScanError& e) {
            EXPECT_EQ(e.kind(), NativeScanError::Kind::cancelled);
        }
        // The one preliminary snapshot was delivered before the cancellation, and no second one
        // may follow it.
        EXPECT_EQ(partials, 1);
    }
}
