#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/scan/scan_walk.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

// A home whose largest files lie below the visual depth: a big file seven folders down, a pair of
// copies in two package folders five down, and many small files near the top.
void buildDeepHome(test::TempTree& tree) {
    tree.write("a/b/c/d/e/f/g/video.bin", test::patternedContents('v', 120'000));
    const std::string typescript = test::patternedContents('t', 84'000);
    tree.write("proj/one/node_modules/typescript/lib/typescript.js", typescript);
    tree.write("proj/two/node_modules/typescript/lib/typescript.js", typescript);
    for (int i = 0; i < 30; ++i) {
        tree.write("notes/n" + std::to_string(i) + ".txt",
                   test::patternedContents('n', static_cast<std::size_t>(5'000 + i)));
    }
    tree.write("a/b/c/d/e/f/g/small.txt", "x");
}

NativeScanOptions deepOptions() {
    NativeScanOptions o = test::scanOptions();
    o.maximumVisualDepth = 2;
    o.minimumExactDuplicateFileSize = 1;
    return o.clamped();
}

const ScanNode* nodeOf(const ScanSnapshot& snapshot, const std::string& path) {
    const std::string id = "node-" + NativeFileScanner::stableID(path);
    const auto it =
        std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(), [&](const ScanNode& n) { return n.id == id; });
    return it == snapshot.nodes.end() ? nullptr : &*it;
}

// The node's parents up to the top level are all in the list.
bool reachesTheTop(const ScanSnapshot& snapshot, const ScanNode& node) {
    std::map<std::string, const ScanNode*> byID;
    for (const ScanNode& n : snapshot.nodes) byID.emplace(n.id, &n);
    const ScanNode* at = &node;
    for (std::size_t steps = 0; steps < snapshot.nodes.size(); ++steps) {
        if (at->parentID == "root") return true;
        const auto parent = at->parentID ? byID.find(*at->parentID) : byID.end();
        if (parent == byID.end()) return false;
        at = parent->second;
    }
    return false;
}

TEST(LargestFilesAtAnyDepth, DeepLargeFilesAreNodesUnderTheFoldersThatLeadToThem) {
    test::TempTree tree;
    buildDeepHome(tree);
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), deepOptions(), token, {}, {});

    const ScanNode* video = nodeOf(snapshot, tree.path("a/b/c/d/e/f/g/video.bin"));
    ASSERT_NE(video, nullptr) << "the largest file, seven folders down";
    EXPECT_EQ(video->kind, NodeKind::file);
    EXPECT_EQ(video->parentID, "node-" + NativeFileScanner::stableID(tree.path("a/b/c/d/e/f/g")));
    EXPECT_TRUE(reachesTheTop(snapshot, *video));
    // The folders that lead to it hold what they hold, not only the file.
    const ScanNode* g = nodeOf(snapshot, tree.path("a/b/c/d/e/f/g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->fileCount, 2);
    EXPECT_EQ(g->sizes.logicalBytes, 120'001);

    for (const char* copy :
         {"proj/one/node_modules/typescript/lib/typescript.js", "proj/two/node_modules/typescript/lib/typescript.js"}) {
        SCOPED_TRACE(copy);
        const ScanNode* node = nodeOf(snapshot, tree.path(copy));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(reachesTheTop(snapshot, *node));
        ASSERT_TRUE(node->duplicate) << "the copies the actions offer are shown as copies";
        EXPECT_EQ(node->duplicate->copyCount, 2);
        EXPECT_EQ(node->sizes.duplicateMemberBytes, 84'000);
        // Its folder counts the copy's bytes as repeated ones, as folders within the visual depth do.
        const ScanNode* lib = nodeOf(snapshot, tree.path(std::string(copy).substr(0, std::string(copy).rfind('/'))));
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(lib->sizes.duplicateMemberBytes, 84'000);
    }
    // A folder within the visual depth that leads to them counts both below it.
    const ScanNode* proj = nodeOf(snapshot, tree.path("proj"));
    ASSERT_NE(proj, nullptr);
    EXPECT_EQ(proj->sizes.duplicateMemberBytes, 168'000);

    // Nothing new about the bounds: the list stays within the node budget.
    EXPECT_LE(snapshot.nodes.size(), maximumNodeCount(deepOptions()));
}

// Only the largest files of the scope go below the visual depth: with a file budget of 3, the three
// largest at any depth, and no deep file smaller than those kept nearer the top.
TEST(LargestFilesAtAnyDepth, TheFileBudgetKeepsTheLargestWhereverTheyLie) {
    test::TempTree tree;
    buildDeepHome(tree);
    NativeScanOptions options = deepOptions();
    options.maximumVisualFileNodes = 3;
    options = options.clamped();
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    std::vector<std::string> kept;
    for (const FileDraft& file : walked.visualFiles) kept.push_back(file.name + ":" + std::to_string(file.depth));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"typescript.js:5", "typescript.js:5", "video.bin:7"}));
    EXPECT_TRUE(walked.visualDrop) << "the budget left files out";

    const ScanSnapshot snapshot =
        assembleSnapshot(walked, nullptr, SnapshotFrame{"scan-x", Timestamp{}}, options, NumberLocale{".", ","});
    EXPECT_LE(snapshot.nodes.size(), maximumNodeCount(options));
    EXPECT_NE(nodeOf(snapshot, tree.path("a/b/c/d/e/f/g/video.bin")), nullptr);
    EXPECT_EQ(nodeOf(snapshot, tree.path("a/b/c/d/e/f/g/small.txt")), nullptr);
}

// A deep file smaller than the files kept within the visual depth stays out, and its folders with it.
TEST(LargestFilesAtAnyDepth, SmallDeepFilesAddNoNodes) {
    test::TempTree tree;
    for (int i = 0; i < 5; ++i) tree.write("top/f" + std::to_string(i), test::patternedContents('f', 9'000));
    tree.write("top/x/y/z/tiny.txt", "x");
    NativeScanOptions options = deepOptions();
    options.maximumVisualFileNodes = 5;
    options = options.clamped();
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    EXPECT_EQ(walked.visualFiles.size(), 5u);
    EXPECT_FALSE(walked.showsFilesBelowVisualDepth);
    EXPECT_FALSE(walked.aggregates.contains(tree.path("top/x/y/z")));
}

// Equal sizes are settled by path, whatever the walk's order: of three equally large deep files in
// three chains, a budget of two keeps the two whose paths come first.
TEST(LargestFilesAtAnyDepth, EqualSizesAreSettledByPath) {
    test::TempTree tree;
    const std::string contents = test::patternedContents('e', 50'000);
    for (const char* top : {"c", "a", "b"}) tree.write(std::string(top) + "/x/y/z/same.bin", contents);
    NativeScanOptions options = deepOptions();
    options.maximumVisualFileNodes = 2;
    options.minimumExactDuplicateFileSize = 1'000'000; // no copies: the sizes alone rank them
    options = options.clamped();
    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, options, token, {}, 2);
    std::vector<std::string> kept;
    for (const FileDraft& file : walked.visualFiles) kept.push_back(file.path);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{tree.path("a/x/y/z/same.bin"), tree.path("b/x/y/z/same.bin")}));
    for (const FileDraft& file : walked.visualFiles) {
        EXPECT_EQ(file.parentPath + "/" + file.name, file.path);
        const auto folder = walked.aggregates.find(file.parentPath);
        ASSERT_NE(folder, walked.aggregates.end()) << file.parentPath;
        EXPECT_EQ(folder->second.name, "z");
        EXPECT_EQ(folder->second.parentPath, file.parentPath.substr(0, file.parentPath.rfind('/')));
    }
    EXPECT_FALSE(walked.aggregates.contains(tree.path("c/x/y/z")));
}

// A chain of folders so deep that their paths together pass what the shown folders may take: its
// deepest file stays out (the folders' sums still count it), while a smaller file higher up in the
// same chain is shown under its folders. Names of 250 bytes: the bottom's folders' paths add up to
// about 20 MB, those above the upper file's to about 1.3 MB.
TEST(LargestFilesAtAnyDepth, AChainWhosePathsPassTheBoundLeavesItsDeepestFileOut) {
    test::TempTree tree;
    const std::string name(250, 'n');
    constexpr int kLevels = 400;
    constexpr int kUpper = 100;
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= kLevels; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0) << level;
        fd = next;
        if (level == kUpper || level == kLevels) {
            const std::string contents = test::patternedContents('c', level == kLevels ? 20'000 : 10'000);
            const int file = ::openat(fd, "f.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::write(file, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            ::close(file);
        }
    }
    ::close(fd);

    NativeScanCancellation token;
    const WalkResult walked = walk(tree.root(), std::nullopt, deepOptions(), token, {}, 2);
    std::string upper = tree.root();
    for (int level = 1; level <= kUpper; ++level) upper += "/" + name;
    ASSERT_EQ(walked.visualFiles.size(), 1u);
    EXPECT_EQ(walked.visualFiles.front().path, upper + "/f.bin");
    EXPECT_EQ(walked.visualFiles.front().depth, kUpper);
    EXPECT_TRUE(walked.visualDrop) << "a bound left the deepest file out";
    EXPECT_TRUE(walked.aggregates.contains(upper));
    EXPECT_FALSE(walked.aggregates.contains(upper + "/" + name));
    EXPECT_EQ(walked.aggregates.at(upper).logicalBytes, 30'000) << "the folder counts the file left out";

    const ScanSnapshot snapshot =
        assembleSnapshot(walked, nullptr, SnapshotFrame{"scan-x", Timestamp{}}, deepOptions(), NumberLocale{".", ","});
    const ScanNode* shown = nodeOf(snapshot, upper + "/f.bin");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(reachesTheTop(snapshot, *shown));
}

} // namespace
