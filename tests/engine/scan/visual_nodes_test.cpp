#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/scan/compact_children.h"
#include "engine/scan/file_draft.h"
#include "engine/scan/scan_walk.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/scan/visual_file_collector.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
using namespace quorvane::NativeFileScanner;

namespace {

FileDraft visualDraft(std::string parent, std::string name, std::int64_t allocated, std::int64_t depth = 1) {
    FileDraft f;
    f.path = parent + "/" + name;
    f.parentPath = std::move(parent);
    f.name = std::move(name);
    f.depth = depth;
    f.logicalBytes = allocated;
    f.allocatedBytes = allocated;
    return f;
}

std::set<std::string> paths(const std::vector<FileDraft>& files) {
    std::set<std::string> out;
    for (const FileDraft& f : files) out.insert(f.path);
    return out;
}

ScanNode child(std::string parent, std::string name, std::int64_t allocated, std::int64_t files = 1) {
    ScanNode n;
    n.id = "node-" + name;
    n.parentID = std::move(parent);
    n.volumeID = "volume-x";
    n.name = std::move(name);
    n.fileCount = files;
    n.sizes = NodeSizes{allocated / 2, allocated, 0, 0};
    return n;
}

const NumberLocale kEnglishVisual{".", ","};

} // namespace

namespace quorvane {
void PrintTo(const CategorySize& part, std::ostream* out) {
    *out << toWire(part.category) << " " << part.logicalBytes << "/" << part.allocatedBytes << "/" << part.fileCount;
}
} // namespace quorvane

namespace {

VisualFileCollector collector(std::int64_t fileLimit, std::int64_t perDirectoryLimit) {
    VisualFileCollector c;
    c.fileLimit = fileLimit;
    c.perDirectoryLimit = perDirectoryLimit;
    return c;
}

} // namespace

TEST(VisualFileCollector, KeepsTheLargestPerFolder) {
    VisualFileCollector c = collector(1000, 80);
    for (int size = 1; size <= 100; ++size) {
        c.insert(visualDraft("/r/a", "f" + std::to_string(size), size));
    }
    EXPECT_TRUE(c.didDropFiles);
    EXPECT_FALSE(c.reachedFileLimit); // a full folder only shows its largest: no budget reached
    EXPECT_EQ(c.storedFileCount, 80);
    std::vector<std::int64_t> sizes;
    for (const FileDraft& f : c.filesByParent.at("/r/a")) sizes.push_back(f.allocatedBytes);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes.front(), 21);
    EXPECT_EQ(sizes.back(), 100);

    c.insert(visualDraft("/r/a", "equal", 21));
    EXPECT_FALSE(paths(c.finalizedFiles()).contains("/r/a/equal"));
    c.insert(visualDraft("/r/a", "larger", 22));
    const auto kept = paths(c.finalizedFiles());
    EXPECT_TRUE(kept.contains("/r/a/larger"));
    EXPECT_FALSE(kept.contains("/r/a/f21"));
    EXPECT_EQ(c.storedFileCount, 80);
}

TEST(VisualFileCollector, ReplacesTheFirstOfEquallySmallFiles) {
    VisualFileCollector c = collector(100, 4);
    for (const char* name : {"a", "b", "c", "d"}) c.insert(visualDraft("/r", name, 5));
    EXPECT_FALSE(c.didDropFiles);
    c.insert(visualDraft("/r", "e", 6));
    EXPECT_EQ(c.filesByParent.at("/r")[0].name, "e");
    EXPECT_EQ(c.filesByParent.at("/r")[1].name, "b");
}

TEST(VisualFileCollector, PrunesToTheTotalLimitWithTiesByPath) {
    VisualFileCollector c = collector(3, 80);
    c.insert(visualDraft("/r/d", "z", 9));
    c.insert(visualDraft("/r/c", "y", 9));
    c.insert(visualDraft("/r/b", "x", 5));
    c.insert(visualDraft("/r/a", "w", 9));
    c.insert(visualDraft("/r/e", "v", 9));
    EXPECT_EQ(c.storedFileCount, 5);
    EXPECT_FALSE(c.didDropFiles);
    c.insert(visualDraft("/r/f", "u", 1)); // the sixth stored file triggers the prune
    EXPECT_TRUE(c.didDropFiles);
    EXPECT_TRUE(c.reachedFileLimit);
    EXPECT_EQ(c.storedFileCount, 3);
    EXPECT_EQ(paths(c.finalizedFiles()), (std::set<std::string>{"/r/a/w", "/r/c/y", "/r/d/z"}));

    VisualFileCollector four = collector(3, 80);
    for (const char* parent : {"/r/a", "/r/b", "/r/c", "/r/d"}) four.insert(visualDraft(parent, "f", 1));
    EXPECT_EQ(four.storedFileCount, 4);
    EXPECT_EQ(four.finalizedFiles().size(), 3u);
    EXPECT_EQ(four.storedFileCount, 3);
    EXPECT_FALSE(paths(four.finalizedFiles()).contains("/r/d/f"));

    // Ties compare the composed forms: a decomposed "é" sorts after "f".
    VisualFileCollector nfc = collector(1, 80);
    nfc.insert(visualDraft("/r", "e\xCC\x81", 3));
    nfc.insert(visualDraft("/r", "f", 3));
    EXPECT_EQ(paths(nfc.finalizedFiles()), (std::set<std::string>{"/r/f"}));
}

TEST(FileDraft, FileNode) {
    FileDraft f = visualDraft("/data/a", "x.jpg", 4096, 1);
    f.category = FileCategory::photos;
    f.logicalBytes = 4000;
    f.modifiedAt = Timestamp{5};
    const ScanNode plain = f.node(std::nullopt, "volume-1");
    EXPECT_EQ(plain.id, "node-" + stableID("/data/a/x.jpg"));
    EXPECT_EQ(plain.parentID, "node-" + stableID("/data/a"));
    EXPECT_EQ(plain.fileCount, 1);
    EXPECT_EQ(plain.sizes, (NodeSizes{4000, 4096, 0, 0}));
    EXPECT_EQ(plain.category, FileCategory::photos);
    EXPECT_EQ(plain.modifiedAt, Timestamp{5});
    EXPECT_EQ(plain.risk, CleanupRisk::review);

    const DuplicateSummary summary{"duplicate-1", 2, 4000, 100};
    const ScanNode dup = f.node(summary, "volume-1");
    EXPECT_EQ(dup.sizes.duplicateMemberBytes, 4000);
    EXPECT_EQ(dup.duplicate, summary);

    FileDraft link = visualDraft("/data", "link", 0, 0);
    link.kind = NodeKind::symlink;
    const ScanNode l = link.node(std::nullopt, "volume-1");
    EXPECT_EQ(l.parentID, std::optional<std::string>("root"));
    EXPECT_EQ(l.fileCount, 0);
    EXPECT_EQ(l.risk, CleanupRisk::protected_);
}

TEST(CompactChildren, LimitAndRollUp) {
    std::vector<ScanNode> eighty;
    for (int i = 0; i < 80; ++i) eighty.push_back(child("node-p", "c" + std::to_string(i), 1000 + i));
    const auto unchanged = compactChildren(eighty, 80, kEnglishVisual);
    ASSERT_EQ(unchanged.size(), 80u);
    EXPECT_EQ(unchanged.front().name, "c79"); // largest first

    auto eightyOne = eighty;
    eightyOne.push_back(child("node-p", "tiny", 3, 2));
    const auto compacted = compactChildren(eightyOne, 80, kEnglishVisual);
    ASSERT_EQ(compacted.size(), 80u);
    const ScanNode& rollUp = compacted.back();
    EXPECT_EQ(rollUp.id, "aggregate-" + stableID("node-p"));
    EXPECT_EQ(rollUp.parentID, std::optional<std::string>("node-p"));
    EXPECT_EQ(rollUp.name, "2 kleinere Elemente");
    EXPECT_EQ(rollUp.pathHint, "Für die Darstellung zusammengefasst"); // for readers of the history
    EXPECT_EQ(rollUp.kind, NodeKind::rollUp);
    EXPECT_EQ(rollUp.toJson()["kind"], "directory"); // older readers read a folder
    EXPECT_EQ(rollUp.category, FileCategory::other);
    EXPECT_EQ(rollUp.risk, CleanupRisk::review);
    EXPECT_EQ(rollUp.fileCount, 3);
    EXPECT_EQ(rollUp.sizes, (NodeSizes{(3 / 2) + (1000 / 2), 1003, 0, 0}));
    EXPECT_EQ(rollUp.volumeID, "volume-x");
    EXPECT_FALSE(rollUp.modifiedAt);
    for (std::size_t i = 0; i + 1 < compacted.size(); ++i) {
        EXPECT_NE(compacted[i].name, "tiny");
        EXPECT_NE(compacted[i].name, "c0");
    }
}

TEST(CompactChildren, TopLevelTiesGroupsAndLimitOne) {
    std::vector<ScanNode> nodes;
    for (int i = 0; i < 10; ++i) {
        ScanNode n = child("root", "n" + std::to_string(i), 10);
        if (i % 2 == 0) n.parentID.reset(); // an absent parent is "root"
        nodes.push_back(n);
    }
    nodes.push_back(child("node-n3", "grandchild", 1));
    const auto out = compactChildren(nodes, 4, kEnglishVisual);
    ASSERT_EQ(out.size(), 5u);
    // Equal sizes: by name.
    EXPECT_EQ(out[0].name, "n0");
    EXPECT_EQ(out[1].name, "n1");
    EXPECT_EQ(out[2].name, "n2");
    EXPECT_EQ(out[3].id, "aggregate-" + stableID("root"));
    EXPECT_EQ(out[3].name, "7 kleinere Elemente");
    // The child of a folded folder stays, in its own group.
    EXPECT_EQ(out[4].name, "grandchild");

    const auto one = compactChildren(std::vector<ScanNode>(nodes.begin(), nodes.begin() + 3), 1, kEnglishVisual);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].volumeID, "volume-local");
    EXPECT_EQ(one[0].name, "3 kleinere Elemente");

    std::vector<ScanNode> many;
    for (int i = 0; i < 1300; ++i) many.push_back(child("root", "m" + std::to_string(i), i));
    EXPECT_EQ(compactChildren(many, 67, kEnglishVisual).back().name, "1,234 kleinere Elemente");
}

// A roll-up knows the categories of the files it folds; of a folded folder only with its totals.
TEST(CompactChildren, RollUpKeepsTheCategoriesItKnows) {
    std::vector<ScanNode> nodes;
    for (int i = 0; i < 4; ++i) nodes.push_back(child("p", "big" + std::to_string(i), 1000));
    ScanNode song = child("p", "song", 40);
    song.category = FileCategory::audio;
    ScanNode clip = child("p", "clip", 30);
    clip.kind = NodeKind::symlink;
    clip.fileCount = 0;
    clip.category = FileCategory::video;
    ScanNode folder = child("p", "folder", 20, 3);
    folder.kind = NodeKind::directory;
    nodes.insert(nodes.end(), {song, clip, folder});

    const std::vector<ScanNode> without = compactChildren(nodes, 4, kEnglishVisual);
    ASSERT_EQ(without.size(), 4u);
    EXPECT_EQ(without.back().name, "4 kleinere Elemente");
    // The folder's 20 bytes lie in no known category.
    EXPECT_EQ(without.back().categorySizes, (std::vector<CategorySize>{{FileCategory::video, 15, 30, 0},
                                                                       {FileCategory::audio, 20, 40, 1},
                                                                       {FileCategory::other, 500, 1000, 1}}));

    ParentTotals folderTotals{2, 3, 10, 20, {}};
    folderTotals.categories.add(FileCategory::documents, 10, 20, 3);
    const std::unordered_map<std::string, ParentTotals> totals{{"node-folder", folderTotals}};
    const std::vector<ScanNode> with = compactChildren(nodes, 4, kEnglishVisual, totals);
    EXPECT_EQ(with.back().categorySizes, (std::vector<CategorySize>{{FileCategory::video, 15, 30, 0},
                                                                    {FileCategory::audio, 20, 40, 1},
                                                                    {FileCategory::documents, 10, 20, 3},
                                                                    {FileCategory::other, 500, 1000, 1}}));
}

// What a parent holds beyond its listed children joins its roll-up, made for it where nothing was
// folded; a folder folded away shows nothing, so its listed children take none of its remainder.
TEST(CompactChildren, RemainderJoinsTheRollUpOfShownParentsOnly) {
    const auto totalsOf = [](std::int64_t items, std::int64_t files, std::int64_t allocated) {
        ParentTotals t{items, files, allocated / 2, allocated, {}};
        t.categories.add(FileCategory::other, allocated / 2, allocated, files);
        return t;
    };
    std::vector<ScanNode> nodes;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        ScanNode folder = child("root", name, name[0] == 'e' ? 10 : 100, 3);
        folder.kind = NodeKind::directory;
        nodes.push_back(folder);
        nodes.push_back(child(folder.id, std::string(name) + "-kept", 8));
    }
    std::unordered_map<std::string, ParentTotals> totals;
    for (const char* name : {"a", "b", "c", "d"}) totals.emplace(std::string("node-") + name, totalsOf(3, 3, 100));
    totals.emplace("node-e", totalsOf(3, 3, 10));
    totals.emplace("root", totalsOf(5, 15, 410));

    const std::vector<ScanNode> out = compactChildren(nodes, 4, kEnglishVisual, totals);
    const auto rollUpOf = [&](const std::string& parent) -> const ScanNode* {
        const auto it = std::find_if(out.begin(), out.end(),
                                     [&](const ScanNode& n) { return isRollUpNode(n) && n.parentID == parent; });
        return it == out.end() ? nullptr : &*it;
    };
    // a, b and c shown, d and e folded at the top level.
    ASSERT_NE(rollUpOf("root"), nullptr);
    EXPECT_EQ(rollUpOf("root")->name, "2 kleinere Elemente");
    for (const char* name : {"a", "b", "c"}) {
        const ScanNode* rollUp = rollUpOf(std::string("node-") + name);
        ASSERT_NE(rollUp, nullptr) << name;
        EXPECT_EQ(rollUp->name, "2 kleinere Elemente");
        EXPECT_EQ(rollUp->sizes.allocatedBytes, 92);
        EXPECT_EQ(rollUp->fileCount, 2);
    }
    EXPECT_EQ(rollUpOf("node-d"), nullptr);
    EXPECT_EQ(rollUpOf("node-e"), nullptr);
}

// Roll-ups for what the budgets left out take places of their own. Above the bound the smallest
// items beside a roll-up are folded into it; a folder left with nothing shown below it carries
// itself and keeps no roll-up either.
TEST(CompactChildren, PlanHoldsTheNodeBound) {
    // Folders A and B at the top (group 0), a1 and a2 in A (group 1), b1 and b2 in B (group 2);
    // each folder holds a little more than its items.
    const std::vector<CompactionItem> items{{0, 900, 900, 3, "A"}, {0, 800, 800, 3, "B"}, {1, 50, 50, 1, "a1"},
                                            {1, 20, 20, 1, "a2"},  {2, 40, 40, 1, "b1"},  {2, 10, 10, 1, "b2"}};
    const auto beyond = [](std::int64_t bytes) { return CompactionRemainder{1, 1, bytes, bytes, true}; };
    const std::vector<CompactionRemainder> remainders{CompactionRemainder{0, 0, 0, 0, true}, beyond(5), beyond(5)};
    const std::vector<std::optional<std::size_t>> parents{std::nullopt, 0, 1};
    const auto plan = [&](std::size_t maximum) { return planCompaction(items, 3, 80, remainders, parents, maximum); };

    EXPECT_EQ(plan(kUnboundedNodes).nodeCount, 8u); // every item and two roll-ups
    const CompactionPlan six = plan(6);             // b2 and a2, the smallest, join the roll-ups
    EXPECT_EQ(six.nodeCount, 6u);
    EXPECT_EQ(six.groups[1].shown, (std::vector<std::size_t>{2}));
    EXPECT_EQ(six.groups[1].folded, 2); // a2 and what A holds beyond its items
    EXPECT_EQ(six.groups[1].files, 2);
    EXPECT_EQ(six.groups[1].allocatedBytes, 25);
    EXPECT_EQ(six.groups[2].shown, (std::vector<std::size_t>{4}));
    const CompactionPlan four = plan(4); // b1 too: B shows nothing below it, not even a roll-up
    EXPECT_EQ(four.nodeCount, 4u);
    EXPECT_TRUE(four.groups[2].shown.empty());
    EXPECT_EQ(four.groups[2].folded, 0);
    EXPECT_EQ(four.groups[0].shown.size(), 2u);
    EXPECT_EQ(four.groups[1].shown.size(), 1u);
}

// Plain ASCII paths and composed and decomposed ones in one folder: equal sizes order by the composed
// path, canonically equal paths keep their arrival order, and so does the cut at the limit.
TEST(VisualFileCollector, PruneOrdersMixedASCIIAndComposedPaths) {
    const std::string decomposed = "e\xCC\x81", composed = "\xC3\xA9";
    const auto fill = [&](std::int64_t limit) {
        VisualFileCollector c = collector(limit, 80);
        for (const auto& [name, size] : std::vector<std::pair<std::string, std::int64_t>>{{"z", 5},
                                                                                          {decomposed, 5},
                                                                                          {composed, 5},
                                                                                          {"f", 5},
                                                                                          {"a", 9},
                                                                                          {composed + "a", 5},
                                                                                          {decomposed + "b", 5},
                                                                                          {"y", 1}}) {
            c.insert(visualDraft("/r", name, size));
        }
        std::vector<std::string> names;
        for (const FileDraft& f : c.finalizedFiles()) names.push_back(f.name);
        return names;
    };
    EXPECT_EQ(fill(6), (std::vector<std::string>{"a", "f", "z", decomposed, composed, composed + "a"}));
    EXPECT_EQ(fill(4), (std::vector<std::string>{"a", "f", "z", decomposed}));
    EXPECT_EQ(fill(8).size(), 8u); // within the limit nothing is pruned
}

// Taking the files moves out exactly what finalizedFiles copies, in the same order, pruned first.
TEST(VisualFileCollector, TakenFilesEqualTheFinalizedOnes) {
    VisualFileCollector c = collector(5, 3);
    for (int i = 0; i < 12; ++i) {
        c.insert(visualDraft("/r/" + std::to_string(i % 4), "f" + std::to_string(i), (i * 7) % 5));
    }
    const std::vector<FileDraft> copied = c.finalizedFiles();
    ASSERT_EQ(copied.size(), 5u);
    const std::vector<FileDraft> taken = c.takeFinalizedFiles();
    EXPECT_EQ(taken, copied);
    EXPECT_TRUE(c.filesByParent.empty());
    EXPECT_EQ(c.storedFileCount, 0);
    EXPECT_TRUE(c.didDropFiles);

    VisualFileCollector unpruned = collector(5, 3);
    for (int i = 0; i < 12; ++i) {
        unpruned.insert(visualDraft("/r/" + std::to_string(i % 4), "f" + std::to_string(i), (i * 7) % 5));
    }
    EXPECT_EQ(unpruned.takeFinalizedFiles(), copied);
}

// The same tie order among sibling nodes, whether a name is ASCII, composed or decomposed.
TEST(CompactChildren, TiesOfMixedASCIIAndComposedNames) {
    const std::string decomposed = "e\xCC\x81", composed = "\xC3\xA9";
    std::vector<ScanNode> nodes;
    for (const std::string& name : {std::string("z"), composed, decomposed, std::string("f"), composed + "a"}) {
        nodes.push_back(child("root", name, 5));
    }
    std::vector<std::string> names;
    for (const ScanNode& n : compactChildren(nodes, 10, kEnglishVisual)) names.push_back(n.name);
    EXPECT_EQ(names, (std::vector<std::string>{"f", "z", composed, decomposed, composed + "a"}));

    const auto folded = compactChildren(nodes, 3, kEnglishVisual);
    ASSERT_EQ(folded.size(), 3u);
    EXPECT_EQ(folded[0].name, "f");
    EXPECT_EQ(folded[1].name, "z");
    EXPECT_EQ(folded[2].fileCount, 3);
    EXPECT_EQ(folded[2].sizes.allocatedBytes, 15);
}

// Interleaved siblings of two folders, both folded, and a third folder within the limit: each group
// in the order its parent first appears, its roll-up last, and no node lost or repeated.
TEST(CompactChildren, InterleavedGroupsKeepTheirOrder) {
    std::vector<ScanNode> nodes;
    for (int i = 1; i <= 5; ++i) {
        nodes.push_back(child("p", "p" + std::to_string(i), i * 10));
        nodes.push_back(child("q", "q" + std::to_string(i), 100 - i));
        if (i <= 2) nodes.push_back(child("r", "r" + std::to_string(i), i));
    }
    std::vector<std::string> ids;
    for (const ScanNode& n : compactChildren(nodes, 3, kEnglishVisual)) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"node-p5", "node-p4", "aggregate-" + stableID("p"), "node-q1", "node-q2",
                                             "aggregate-" + stableID("q"), "node-r2", "node-r1"}));
    const auto compacted = compactChildren(nodes, 3, kEnglishVisual);
    EXPECT_EQ(compacted[2].fileCount, 3);
    EXPECT_EQ(compacted[2].sizes.allocatedBytes, 60);
    EXPECT_EQ(compacted[2].volumeID, "volume-x");
    EXPECT_EQ(compacted[5].sizes.allocatedBytes, 97 + 96 + 95);
}

// The snapshot's node list is planned before its nodes are built: it must be exactly what
// building a node for every folder and kept file, then compacting them with the folders' totals,
// gives. The tree has folded groups on three levels, ties of equal sizes with composed and
// decomposed names, links, and more folders than the budget holds.
TEST(CompactChildren, SnapshotNodesEqualCompactingEveryNode) {
    test::TempTree tree;
    for (int a = 0; a < 7; ++a) {
        const std::string top = "top" + std::to_string(a);
        tree.write(top + "/" + (a % 2 ? "caf\xc3\xa9" : "cafe\xcc\x81") + ".txt", std::string(4096, 'x'));
        for (int b = 0; b < 6; ++b) {
            const std::string mid = top + "/mid" + std::to_string(b);
            for (int f = 0; f < 6; ++f) {
                tree.write(mid + "/f" + std::to_string(f), std::string(static_cast<std::size_t>((f % 3) * 5000), 'y'));
            }
            // Smaller than the files kept within the visual depth: none of the largest files.
            tree.write(mid + "/deeper/deepest/leaf", std::string(100, 'z'));
        }
    }
    for (int f = 0; f < 9; ++f) {
        tree.write("top-file" + std::to_string(f), std::string(static_cast<std::size_t>(f * 3000), 'w'));
    }
    tree.symlink("link", "top0");
    const NativeScanOptions options = [] {
        NativeScanOptions o = test::scanOptions();
        o.maximumVisualDepth = 2;
        o.maximumChildrenPerDirectory = 4;
        o.maximumVisualDirectoryNodes = 40;
        o.maximumVisualFileNodes = 60;
        return o.clamped();
    }();
    const NumberLocale locale{".", ","};
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    ASSERT_TRUE(walked.visualDrop);

    std::vector<ScanNode> every;
    std::unordered_map<std::string, ParentTotals> totals;
    const std::string volume = volumeID(std::nullopt);
    for (const DirectoryAggregate* a : walked.aggregateOrder) {
        const ParentTotals truth{a->directItems, a->fileCount, a->logicalBytes, a->allocatedBytes, a->categoryBytes};
        if (a->depth < 0) {
            totals.emplace("root", truth);
        } else {
            every.push_back(a->node({}, {}, volume));
            totals.emplace(every.back().id, truth);
        }
    }
    for (const FileDraft& f : walked.visualFiles) every.push_back(f.node({}, volume));
    const std::vector<ScanNode> expected =
        compactChildren(every, options.maximumChildrenPerDirectory, locale, totals, maximumNodeCount(options) - 1);
    const auto rollUps =
        std::count_if(expected.begin(), expected.end(), [](const ScanNode& n) { return isRollUpNode(n); });
    ASSERT_LT(expected.size() - static_cast<std::size_t>(rollUps), every.size()); // some nodes were folded
    ASSERT_GE(rollUps, 3);
    // Folders at the visual depth show nothing of their own: no roll-up below them, their
    // categories on their own nodes.
    std::set<std::string> parents;
    for (const ScanNode& n : expected) parents.insert(n.parentID.value_or("root"));
    const auto atTheDepth = std::count_if(expected.begin(), expected.end(), [&](const ScanNode& n) {
        return n.kind == NodeKind::directory && !isRollUpNode(n) && n.name == "deeper";
    });
    ASSERT_GT(atTheDepth, 0);
    for (const ScanNode& n : expected) {
        if (n.name == "deeper") {
            EXPECT_FALSE(parents.contains(n.id));
            EXPECT_EQ(n.categorySizes,
                      (std::vector<CategorySize>{{FileCategory::other, 100, n.sizes.allocatedBytes, 1}}));
        }
    }

    const ScanSnapshot snapshot =
        assembleSnapshot(walked, nullptr, SnapshotFrame{"scan-x", Timestamp{}}, options, locale);
    EXPECT_EQ(snapshot.nodes, expected);
}
