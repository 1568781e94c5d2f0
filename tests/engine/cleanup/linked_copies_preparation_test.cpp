// A file-copies plan measures what its copies free as it is prepared: a copy whose file keeps
// another link (anywhere, the folder of the copies included) frees nothing and is said as kept by
// links, so the sheet announces, and reports after the run, only what removing frees.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/support/cancellation.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"

using namespace quorvane;
namespace Preparer = quorvane::CleanupPlanPreparer;

namespace {

std::int64_t copySpaceOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

} // namespace

TEST(LinkedCopiesPreparation, APlanFreesOnlyCopiesWhoseNameIsTheOnlyLink) {
    struct Case {
        const char* name;
        const char* extraLink; // a second name of home/copies/b.bin; empty: none
        const char* keeping;
        std::int64_t copiesFreed;
        std::int64_t copiesKept;
    };
    const std::vector<Case> cases{
        {"no other link", "", "t1", 2, 0},
        {"a link elsewhere, another copy kept", "elsewhere/b.bin", "t1", 1, 1},
        {"a link elsewhere, the linked copy kept", "elsewhere/b.bin", "t2", 2, 0},
        {"a second name beside the copies", "home/copies/b-again.bin", "t3", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::string content(120000, 'x');
        tree.write("home/copies/a.bin", content);
        tree.write("home/copies/b.bin", content);
        tree.write("home/copies/c.bin", content);
        tree.mkdir("elsewhere");
        if (*c.extraLink) tree.hardlink(c.extraLink, "home/copies/b.bin");
        const std::string home = *platform::realPath(tree.path("home"));
        test::ScopedEnv homeEnv("HOME", home);

        NextBestAction action;
        action.id = "review-copies";
        action.verificationKind = ActionVerificationKind::exactFile;
        for (const auto& [id, name] : {std::pair{"t1", "a.bin"}, std::pair{"t2", "b.bin"}, std::pair{"t3", "c.bin"}}) {
            action.targets.push_back(ActionTarget{.id = id,
                                                  .nodeID = std::nullopt,
                                                  .pathHint = home + "/copies/" + name,
                                                  .logicalBytes = 120000,
                                                  .affectedItems = 1});
        }
        NativeScanCancellation token;
        const PreparedCleanupPlan plan = Preparer::prepareExactFileTrash(action, c.keeping, true, token);
        const std::int64_t copy = copySpaceOf(home + "/copies/a.bin");
        ASSERT_GT(copy, 0);
        ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
        EXPECT_EQ(plan.confirmation->space->freedBytes, c.copiesFreed * copy);
        EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, c.copiesKept * copy);
    }
}

// Identical folders: what the folder that goes frees, measured on the preparation's walk, leaves out
// a file with a link elsewhere, the kept folder included.
TEST(LinkedCopiesPreparation, AFolderCopysPlanFreesOnlyFilesWhoseLinksAllGo) {
    struct Case {
        const char* name;
        const char* extraLink; // a second name of home/copies/two/data.bin; empty: none
        bool dataKept;
    };
    const std::vector<Case> cases{
        {"no other link", "", false},
        {"a link elsewhere", "elsewhere/data.bin", true},
        {"a second name in the folder that goes", "home/copies/two/again.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::string data(90000, 'd');
        for (const char* folder : {"one", "two"}) {
            tree.write(std::string("home/copies/") + folder + "/data.bin", data);
            tree.write(std::string("home/copies/") + folder + "/notes.txt", "notes");
        }
        if (*c.extraLink) {
            tree.hardlink(c.extraLink, "home/copies/two/data.bin");
            if (std::string(c.extraLink).starts_with("home/copies/two/")) {
                tree.hardlink("home/copies/one/again.bin", "home/copies/one/data.bin"); // the trees stay equal
            }
        }
        const std::string home = *platform::realPath(tree.path("home"));
        test::ScopedEnv homeEnv("HOME", home);

        NextBestAction action;
        action.id = "review-folders";
        action.verificationKind = ActionVerificationKind::exactDirectory;
        for (const auto& [id, name] : {std::pair{"t1", "one"}, std::pair{"t2", "two"}}) {
            action.targets.push_back(ActionTarget{.id = id,
                                                  .nodeID = std::nullopt,
                                                  .pathHint = home + "/copies/" + name,
                                                  .logicalBytes = 90005,
                                                  .affectedItems = 2});
        }
        NativeScanCancellation token;
        const PreparedCleanupPlan plan = Preparer::prepareExactDirectoryTrash(action, "t1", token);
        const std::int64_t dataSpace = copySpaceOf(home + "/copies/two/data.bin");
        const std::int64_t notesSpace = copySpaceOf(home + "/copies/two/notes.txt");
        ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
        EXPECT_EQ(plan.confirmation->space->freedBytes, notesSpace + (c.dataKept ? 0 : dataSpace));
        EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, c.dataKept ? dataSpace : 0);
    }
}
