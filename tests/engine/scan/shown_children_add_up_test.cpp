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
    bool dropsVisualNodes = true;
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
         {{"a", {80, ""}}},
         false},
        {"three hundred children, folders among them",
         [](test::TempTree& t) {
             files(t, "a", 290, 50);
             for (int i = 0; i < 10; ++i) files(t, "a/sub" + std::to_string(i), 3, 20);
         },
         [](NativeScanOptions&) {},
         {{"a", {80, "221 kleinere Elemente"}}}},
        {"a folder at the visual depth",
         [](test::TempTree& t) {
             files(t, "top/edge", 5, 40);
             files(t, "top/edge/below", 4, 40);
             files(t, "top/edge/below/deeper", 2, 40);
             t.write("top/edge/link", "x");
             files(t, "top", 2, 10);
         },
         [](NativeScanOptions& o) { o.maximumVisualDepth = 1; },
         {{"top", {3, ""}}, {"top/edge", {1, "7 kleinere Elemente"}}},
         false},
        // Seven files in all: four of d5 and three of d4 (the largest); d3 keeps none, d2 to d0 are
        // folded into the top level's roll-up with the three files beside them.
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
          {"d3", {1, "5 kleinere Elemente"}},
          {"", {4, "6 kleinere Elemente"}}}},
        // Aggregates for the root, p and two of its six folders.
        {"the folder budget passed",
         [](test::TempTree& t) {
             for (int f = 0; f < 6; ++f) files(t, "p/q" + std::to_string(f), 2, 30);
         },
         [](NativeScanOptions& o) { o.maximumVisualDirectoryNodes = 3; },
         {{"p", {3, "4 kleinere Elemente"}}}},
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
    EXPECT_EQ(walked.visualDrop, c.dropsVisualNodes);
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

    const DirectoryAggregate& root = walked.aggregates.at(tree.root());
    EXPECT_EQ(shownSums("root"), (Sums{root.logicalBytes, root.allocatedBytes, root.fileCount})) << "top level";
    std::size_t folders = 0;
    for (const ScanNode& node : snapshot.nodes) {
        if (node.kind != NodeKind::directory || isRollUpNode(node)) continue;
        ++folders;
        EXPECT_EQ(shownSums(node.id), sumsOf(node)) << node.pathHint;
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
        // Every byte and file of a roll-up lies in a known category.
        Sums parts;
        for (const CategorySize& part : node.categorySizes) {
            parts.logical += part.logicalBytes;
            parts.allocated += part.allocatedBytes;
            parts.files += part.fileCount;
        }
        EXPECT_EQ(parts, sumsOf(node)) << node.name;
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
