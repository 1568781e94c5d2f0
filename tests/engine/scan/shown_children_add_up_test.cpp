#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/scan/scan_walk.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

struct Sums {
    std::int64_t logical = 0, allocated = 0, files = 0;
    bool operator==(const Sums&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sums& s) {
    return out << "{logical " << s.logical << ", allocated " << s.allocated << ", files " << s.files << "}";
}

Sums sumsOf(const ScanNode& node) { return {node.sizes.logicalBytes, node.sizes.allocatedBytes, node.fileCount}; }

struct Case {
    std::string name;
    std::function<void(test::TempTree&)> build;
    std::function<void(NativeScanOptions&)> options;
    // Per folder (relative path, "" for the top level): how many children it shows, and the name of
    // its roll-up ("" for none).
    std::map<std::string, std::pair<std::size_t, std::string>> expected;
    // A budget (of folders or of files in all) left something out; the per-folder limit alone
    // only shapes the list.
    bool reachesABudget = false;
    std::size_t nodes = 0; // the length of the node list, where it is checked
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void files(test::TempTree& tree, const std::string& folder, int count, std::size_t size, const char* suffix = "") {
    for (int i = 0; i < count; ++i) {
        tree.write(folder + "/f" + std::to_string(i) + suffix,
                   std::string(size + static_cast<std::size_t>(i % 7), 'x'));
    }
}

std::vector<Case> cases() {
    return {
        {"two thousand small files beside a large one",
         [](test::TempTree& t) {
             files(t, "pakete", 2000, 100, ".zip");
             t.writeRepeated("pakete/gross.bin", 'g', 300000);
         },
         [](NativeScanOptions&) {},
         {{"pakete", {80, "1,922 kleinere Elemente"}}, {"", {1, ""}}}},
        {"eighty-one children",
         [](test::TempTree& t) { files(t, "a", 81, 50); },
         [](NativeScanOptions&) {},
         {{"a", {80, "2 kleinere Elemente"}}}},
        {"eighty children",
         [](test::TempTree& t) { files(t, "a", 80, 50); },
         [](NativeScanOptions&) {},
         {{"a", {80, ""}}}},
        {"three hundred children, folders among them",
         [](test::TempTree& t) {
             files(t, "a", 290, 50);
             for (int i = 0; i < 10; ++i) files(t, "a/sub" + std::to_string(i), 3, 20);
         },
         [](NativeScanOptions&) {},
         {{"a", {80, "221 kleinere Elemente"}}}},
        // A folder at the visual depth whose files are none of the largest shows nothing below it,
        // and no roll-up either: it carries its categories itself.
        {"a folder at the visual depth",
         [](test::TempTree& t) {
             files(t, "top", 3, 5000);
             files(t, "top/edge", 5, 40);
             files(t, "top/edge/below", 4, 40);
         },
         [](NativeScanOptions& o) {
             o.maximumVisualDepth = 1;
             o.maximumVisualFileNodes = 3;
         },
         {{"top", {4, ""}}, {"top/edge", {0, ""}}}},
        // The largest files below the visual depth are nodes under the folders that lead to them:
        // here all of them, every folder adding up without a roll-up.
        {"the largest files below the visual depth",
         [](test::TempTree& t) {
             files(t, "top/edge", 5, 40);
             files(t, "top/edge/below", 4, 40);
             files(t, "top/edge/below/deeper", 2, 40);
             t.write("top/edge/link", "x");
             files(t, "top", 2, 10);
         },
         [](NativeScanOptions& o) { o.maximumVisualDepth = 1; },
         {{"top", {3, ""}}, {"top/edge", {7, ""}}, {"top/edge/below", {5, ""}}, {"top/edge/below/deeper", {2, ""}}}},
        // Seven files in all: four of d5 and three of d4 (the largest); d3 keeps none and so shows
        // nothing but itself, d2 to d0 are folded into the top level's roll-up with the three files
        // beside them.
        {"the total file budget passed",
         [](test::TempTree& t) {
             for (int f = 0; f < 6; ++f) files(t, "d" + std::to_string(f), 5, static_cast<std::size_t>(5000 * (f + 1)));
             for (int f = 0; f < 3; ++f) t.write("top" + std::to_string(f), "x");
         },
         [](NativeScanOptions& o) {
             o.maximumVisualFileNodes = 7;
             o.maximumChildrenPerDirectory = 4;
         },
         {{"d5", {4, "2 kleinere Elemente"}},
          {"d4", {4, "2 kleinere Elemente"}},
          {"d3", {0, ""}},
          {"", {4, "6 kleinere Elemente"}}},
         true},
        // Aggregates for the root, p and two of its six folders.
        {"the folder budget passed",
         [](test::TempTree& t) {
             for (int f = 0; f < 6; ++f) files(t, "p/q" + std::to_string(f), 2, 30);
         },
         [](NativeScanOptions& o) { o.maximumVisualDirectoryNodes = 3; },
         {{"p", {3, "4 kleinere Elemente"}}},
         true},
        // Eight of ten folders and the largest file of each (both budgets reached): nine roll-ups
        // for what they left out would make 25 nodes where the budgets allow 17 with the free
        // space. The five smallest files beside a roll-up are folded in, each leaving its folder
        // with nothing shown below it, so with no roll-up either: 15 nodes.
        {"every budget passed",
         [](test::TempTree& t) {
             for (int f = 0; f < 10; ++f) {
                 for (int k = 0; k < 3; ++k) {
                     const std::size_t size = (k == 2 ? 100000 : 10000 * static_cast<std::size_t>(k + 1)) +
                                              4096 * static_cast<std::size_t>(f);
                     t.write("t" + std::to_string(f) + "/f" + std::to_string(k), std::string(size, 'x'));
                 }
             }
         },
         [](NativeScanOptions& o) {
             o.maximumVisualDirectoryNodes = 8;
             o.maximumVisualFileNodes = 8;
         },
         {{"", {9, "2 kleinere Elemente"}}},
         true,
         15},
    };
}

class ShownChildrenAddUp : public ::testing::TestWithParam<Case> {};

// Every folder node's shown children (folders, files and its roll-up) hold exactly its logical and
// allocated bytes and its files, and so do the top level's, whatever limit kept nodes out.
TEST_P(ShownChildrenAddUp, ForEveryFolderAndTheTopLevel) {
    const Case& c = GetParam();
    test::TempTree tree;
    c.build(tree);
    NativeScanOptions options = test::scanOptions();
    c.options(options);
    options = options.clamped();
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    EXPECT_EQ(walked.visualDrop, c.reachesABudget);
    const ScanSnapshot snapshot =
        assembleSnapshot(walked, nullptr, SnapshotFrame{"scan-x", Timestamp{}}, options, NumberLocale{".", ","});

    std::map<std::string, std::vector<const ScanNode*>> children;
    for (const ScanNode& node : snapshot.nodes) children[node.parentID.value_or("root")].push_back(&node);
    const auto shownSums = [&](const std::string& parent) {
        Sums sums;
        for (const ScanNode* child : children[parent]) {
            sums.logical += child->sizes.logicalBytes;
            sums.allocated += child->sizes.allocatedBytes;
            sums.files += child->fileCount;
        }
        return sums;
    };

    EXPECT_LE(snapshot.nodes.size(), maximumNodeCount(options));
    if (c.nodes > 0) {
        EXPECT_EQ(snapshot.nodes.size(), c.nodes);
    }
    const DirectoryAggregate& root = walked.aggregates.at(tree.root());
    EXPECT_EQ(shownSums("root"), (Sums{root.logicalBytes, root.allocatedBytes, root.fileCount})) << "top level";
    // A folder's shown children add up to it; one that shows none holds all it has by category.
    const auto categorySums = [](const ScanNode& node) {
        Sums parts;
        for (const CategorySize& part : node.categorySizes) {
            parts.logical += part.logicalBytes;
            parts.allocated += part.allocatedBytes;
            parts.files += part.fileCount;
        }
        return parts;
    };
    std::size_t folders = 0;
    for (const ScanNode& node : snapshot.nodes) {
        if (node.kind != NodeKind::directory || isRollUpNode(node)) continue;
        ++folders;
        if (children[node.id].empty()) {
            EXPECT_EQ(categorySums(node), sumsOf(node)) << node.pathHint;
        } else {
            EXPECT_EQ(shownSums(node.id), sumsOf(node)) << node.pathHint;
            EXPECT_TRUE(node.categorySizes.empty()) << node.pathHint;
        }
        EXPECT_LE(children[node.id].size(), static_cast<std::size_t>(options.maximumChildrenPerDirectory));
    }
    EXPECT_GT(folders, 0u);

    for (const ScanNode& node : snapshot.nodes) {
        if (!isRollUpNode(node)) continue;
        EXPECT_FALSE(node.modifiedAt);
        EXPECT_FALSE(node.duplicate);
        EXPECT_FALSE(node.directoryFingerprint);
        EXPECT_FALSE(node.folderMatch);
        EXPECT_EQ(node.sizes.duplicateMemberBytes, 0);
        EXPECT_EQ(node.volumeID, volumeID(std::nullopt));
        EXPECT_TRUE(children[node.id].empty());
        // A roll-up stands beside shown children (or for the whole top level), never alone below a
        // folder; every byte and file of it lies in a known category.
        EXPECT_TRUE(node.parentID == "root" || children[*node.parentID].size() > 1) << node.name;
        EXPECT_EQ(categorySums(node), sumsOf(node)) << node.name;
    }

    for (const auto& [relative, shape] : c.expected) {
        const std::string id =
            relative.empty() ? std::string("root") : "node-" + NativeFileScanner::stableID(tree.path(relative));
        const std::vector<const ScanNode*>& shown = children[id];
        EXPECT_EQ(shown.size(), shape.first) << relative;
        const auto rollUp =
            std::find_if(shown.begin(), shown.end(), [](const ScanNode* n) { return isRollUpNode(*n); });
        EXPECT_EQ(rollUp == shown.end() ? std::string() : (*rollUp)->name, shape.second) << relative;
        if (rollUp != shown.end()) {
            EXPECT_EQ((*rollUp)->id, "aggregate-" + NativeFileScanner::stableID(id));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, ShownChildrenAddUp, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// The roll-up of the large file's folder knows the categories of what it folds: the small archives
// as archives, nothing under "other".
TEST(ShownChildrenAddUp, RollUpKeepsTheCategoriesOfWhatItFolds) {
    test::TempTree tree;
    files(tree, "pakete", 200, 100, ".zip");
    tree.writeRepeated("pakete/gross.bin", 'g', 300000);
    tree.write("pakete/notes.txt", "a few words");
    NativeScanOptions options = test::scanOptions();
    options.maximumChildrenPerDirectory = 10;
    options = options.clamped();
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    const ScanSnapshot snapshot =
        assembleSnapshot(walked, nullptr, SnapshotFrame{"scan-x", Timestamp{}}, options, NumberLocale{".", ","});
    const std::string folderID = "node-" + NativeFileScanner::stableID(tree.path("pakete"));
    const auto rollUp = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                                     [&](const ScanNode& n) { return isRollUpNode(n) && n.parentID == folderID; });
    ASSERT_NE(rollUp, snapshot.nodes.end());
    EXPECT_EQ(rollUp->name, "193 kleinere Elemente"); // 202 items, 9 shown
    EXPECT_EQ(rollUp->category, FileCategory::other);
    ASSERT_EQ(rollUp->categorySizes.size(), 2u);
    EXPECT_EQ(rollUp->categorySizes[0].category, FileCategory::documents);
    EXPECT_EQ(rollUp->categorySizes[0].fileCount, 1);
    EXPECT_EQ(rollUp->categorySizes[1].category, FileCategory::archives);
    EXPECT_EQ(rollUp->categorySizes[1].fileCount, 192);
}

} // namespace
