// A duplicate file whose file keeps another link frees nothing when that name is removed: the
// copies' savings leave it out and say it as kept by links, whether the other name lies outside the
// scanned folder or inside it (folded into the same member).

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

std::int64_t copySpaceOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

const NextBestAction* fileCopiesAction(const ScanSnapshot& snapshot) {
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind == ActionVerificationKind::exactFile) return &action;
    }
    return nullptr;
}

} // namespace

TEST(LinkedCopiesScan, ACopyWhoseFileKeepsAnotherLinkIsNotPromised) {
    struct Case {
        const char* name;
        const char* extraLink; // a second name of scope/b/photo.bin, relative to the tree; empty: none
        std::int64_t copiesFreed;
        std::int64_t copiesKept;
    };
    const std::vector<Case> cases{
        {"no other link", "", 2, 0},
        {"a link outside the scope", "outside/photo.bin", 1, 1},
        {"a link inside the scope", "scope/b2/photo.bin", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::string content = test::patternedContents('p', 200000);
        tree.write("scope/a/photo.bin", content);
        tree.write("scope/b/photo.bin", content);
        tree.write("scope/c/photo.bin", content);
        if (*c.extraLink) tree.hardlink(c.extraLink, "scope/b/photo.bin");

        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.path("scope"), test::scanOptions(), token);
        const NextBestAction* action = fileCopiesAction(snapshot);
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(action->targets.size(), 3u); // the inside link is one member, not a copy of its own
        const std::int64_t copy = copySpaceOf(tree.path("scope/a/photo.bin"));
        ASSERT_GT(copy, 0);
        EXPECT_EQ(action->savingsExpectedBytes, c.copiesFreed * copy);
        EXPECT_EQ(action->keptByLinksBytes, c.copiesKept * copy);
        // Keeping the linked copy frees both others.
        EXPECT_EQ(action->savingsUpperBoundBytes, 2 * copy);
        EXPECT_EQ(action->summary.find("bleiben über harte Verknüpfungen belegt") != std::string::npos,
                  c.copiesKept > 0)
            << action->summary;
    }
}

// Every copy linked elsewhere: removing any of them frees nothing, and all that goes stays linked.
TEST(LinkedCopiesScan, CopiesAllLinkedElsewhereFreeNothing) {
    test::TempTree tree;
    const std::string content = test::patternedContents('q', 150000);
    tree.write("scope/a/data.bin", content);
    tree.write("scope/b/data.bin", content);
    tree.hardlink("outside/a.bin", "scope/a/data.bin");
    tree.hardlink("outside/b.bin", "scope/b/data.bin");

    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.path("scope"), test::scanOptions(), token);
    const NextBestAction* action = fileCopiesAction(snapshot);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->savingsExpectedBytes, 0);
    EXPECT_EQ(action->savingsUpperBoundBytes, 0);
    EXPECT_EQ(action->keptByLinksBytes, copySpaceOf(tree.path("scope/b/data.bin")));
}
