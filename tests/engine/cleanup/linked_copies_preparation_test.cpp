// A file-copies plan measures what its copies free as it is prepared: a copy whose file keeps
// another link (anywhere, the folder of the copies included) frees nothing and is said as kept by
// links, so the sheet announces, and reports after the run, only what removing frees.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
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

// The scan's promise for identical folders counts links as the preparation does: a file whose links
// do not all lie in the folders removed frees nothing and is said as kept by links, and the plan
// prepared for the same folders measures the same figures. Ordinary folders keep their figure.
TEST(LinkedCopiesPreparation, AFolderGroupsScanFigureIsWhatItsPlanMeasures) {
    struct Case {
        const char* name;
        std::vector<std::string> folders; // the identical folders below "scan", the first one kept
        // Names made as hard links: (new name, existing name); "store" lies outside the scanned folder.
        std::vector<std::pair<std::string, std::string>> links;
        bool dataFreed;
    };
    const std::vector<Case> cases{
        {"ordinary folders", {"one", "two"}, {}, true},
        {"each file linked from a third place",
         {"one", "two"},
         {{"scan/one/data.bin", "store/one.bin"}, {"scan/two/data.bin", "store/two.bin"}},
         false},
        {"one file linked into both and a third place",
         {"one", "two"},
         {{"scan/one/data.bin", "store/one.bin"}, {"scan/two/data.bin", "store/one.bin"}},
         false},
        {"the second folder made of links to the first",
         {"one", "two"},
         {{"scan/two/data.bin", "scan/one/data.bin"}},
         false},
        // Every link of the file lies in the folders removed: it is freed, once.
        {"two removed folders linked to each other",
         {"one", "two", "three"},
         {{"scan/three/data.bin", "scan/two/data.bin"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        const std::string data = test::patternedContents('d', 300000);
        tree.write("store/one.bin", data);
        tree.write("store/two.bin", data);
        for (const std::string& folder : c.folders) {
            const std::string name = "scan/" + folder + "/data.bin";
            if (std::none_of(c.links.begin(), c.links.end(), [&](const auto& link) { return link.first == name; })) {
                tree.write(name, data);
            }
            tree.write("scan/" + folder + "/notes.txt", "notes");
        }
        for (const auto& [name, existing] : c.links) tree.hardlink(name, existing);
        const std::string scanned = *platform::realPath(tree.path("scan"));
        test::ScopedEnv homeEnv("HOME", tree.mkdir("home")); // the paths stay whole

        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(scanned, test::scanOptions(), token);
        const auto folders = std::find_if(snapshot.actions.begin(), snapshot.actions.end(), [](const auto& action) {
            return action.verificationKind == ActionVerificationKind::exactDirectory;
        });
        ASSERT_NE(folders, snapshot.actions.end());
        ASSERT_EQ(folders->targets.size(), c.folders.size());
        ASSERT_EQ(folders->targets[0].pathHint, scanned + "/" + c.folders[0]);
        const std::int64_t dataSpace = copySpaceOf(scanned + "/two/data.bin");
        const std::int64_t notesSpace = copySpaceOf(scanned + "/two/notes.txt");
        const auto removed = static_cast<std::int64_t>(c.folders.size()) - 1;
        EXPECT_EQ(folders->savingsExpectedBytes, removed * notesSpace + (c.dataFreed ? dataSpace : 0));
        EXPECT_EQ(folders->keptByLinksBytes, c.dataFreed ? 0 : dataSpace);
        EXPECT_EQ(folders->summary.find("über harte Verknüpfungen belegt") != std::string::npos, !c.dataFreed)
            << folders->summary;

        const PreparedCleanupPlan plan = Preparer::prepareExactDirectoryTrash(*folders, folders->targets[0].id, token);
        ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
        EXPECT_EQ(plan.confirmation->space->freedBytes, folders->savingsExpectedBytes);
        EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, folders->keptByLinksBytes);
    }
}
