// One rule for a trash's layout, asked by the scan, the preparation and the refusal alike: a folder
// spelt as a trash holding files/ and info/ is a trash whatever its records; any other folder only
// for the items whose records its info/ holds. Folders that merely carry those common names are
// plain folders. Whatever the scan offers prepares; what it leaves out is refused. A trash that its
// emptying cannot read is not offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "preparation_outcome.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
namespace Preparer = quorvane::CleanupPlanPreparer;
using quorvane::test::outcome;

namespace {

const std::string kLayoutRuleUid = std::to_string(::geteuid());

// A home of the tree's own, and the tree's root a mount's top.
class LayoutScope {
public:
    explicit LayoutScope(test::TempTree& tree)
        : m_home("HOME", tree.path("home")), m_dataHome("XDG_DATA_HOME", ""),
          m_mounts(std::vector<std::string>{"/", *platform::realPath(tree.root())}) {
        tree.mkdir("home");
    }

private:
    test::ScopedEnv m_home;
    test::ScopedEnv m_dataHome;
    platform::ScopedTrashMountPoints m_mounts;
};

ScanSnapshot layoutRuleScan(const std::string& root,
                            DuplicateVerificationDepth depth = DuplicateVerificationDepth::exact) {
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    options.duplicateVerification = depth;
    NativeScanCancellation token;
    return NativeFileScanner::scan(root, options, token);
}

std::string layoutRuleExpanded(const std::string& hint) {
    return hint.starts_with("~/") ? std::string(std::getenv("HOME")) + hint.substr(1) : hint;
}

// The action whose targets are exactly `paths` (in any order), else null.
const NextBestAction* layoutRuleAction(const ScanSnapshot& snapshot, std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    for (const NextBestAction& action : snapshot.actions) {
        std::vector<std::string> named;
        for (const ActionTarget& target : action.targets) {
            named.push_back(layoutRuleExpanded(target.pathHint));
        }
        std::sort(named.begin(), named.end());
        if (named == paths) {
            return &action;
        }
    }
    return nullptr;
}

bool layoutRuleNamesIn(const ScanSnapshot& snapshot, const std::string& folder) {
    return std::any_of(snapshot.actions.begin(), snapshot.actions.end(), [&](const NextBestAction& action) {
        return std::any_of(action.targets.begin(), action.targets.end(), [&](const ActionTarget& target) {
            const std::string path = layoutRuleExpanded(target.pathHint);
            return path == folder || path.starts_with(folder + "/");
        });
    });
}

NextBestAction layoutRulePair(ActionVerificationKind kind, const std::string& one, const std::string& two,
                              std::int64_t bytes) {
    NextBestAction action;
    action.id = "stored-pair";
    action.title = "Exakte Kopien prüfen";
    action.verificationKind = kind;
    action.targets = {
        ActionTarget{.id = "one", .nodeID = std::nullopt, .pathHint = one, .logicalBytes = bytes, .affectedItems = 1},
        ActionTarget{.id = "two", .nodeID = std::nullopt, .pathHint = two, .logicalBytes = bytes, .affectedItems = 1}};
    return action;
}

NextBestAction layoutRuleReclaim(const std::string& folder) {
    NextBestAction action;
    action.id = "stored-reclaim";
    action.title = "Build-Artefakte leeren";
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    action.targets = {ActionTarget{
        .id = "folder", .nodeID = std::nullopt, .pathHint = folder, .logicalBytes = 1, .affectedItems = 1}};
    return action;
}

} // namespace

// Each case is a part of one tree: whether the scan offers the action that names its paths, and how
// the preparation of that action (as the scan made it, or as stored from an earlier scan) ends.
TEST(TrashLayoutRule, TheScanOffersWhatPreparesAndNothingInATrash) {
    test::TempTree tree;
    const std::string a = test::patternedContents('a', 40000);
    const std::string b = test::patternedContents('b', 50000);
    const std::string cBytes = test::patternedContents('c', 80000);
    const std::string v = test::patternedContents('v', 90000);
    const std::string g = test::patternedContents('g', 30000);
    for (const char* project : {"p1", "p2"}) {
        tree.write(std::string(project) + "/site/files/a.bin", a);
        tree.write(std::string(project) + "/site/info/b.bin", b);
    }
    tree.write("docs/files/readme.txt", "readme\n");
    tree.write("docs/info/c.bin", cBytes);
    tree.write("live/c.bin", cBytes);
    tree.write("web/node_modules/files/d.js", g);
    tree.write("web/node_modules/info/e.js", "e\n");
    // Another user's trash at the volume's top, no record for its item.
    tree.write(".Trash-4242/files/video.bin", v);
    tree.mkdir(".Trash-4242/info");
    tree.write("live/video.bin", v);
    // A build folder that is a former trash: its records name its items.
    tree.write("app/node_modules/files/old.js", g + "old");
    tree.write("app/node_modules/info/old.js.trashinfo", "[Trash Info]\nPath=/old.js\n");
    const LayoutScope scope(tree);

    struct Case {
        const char* name;
        ActionVerificationKind kind;
        std::vector<std::string> paths;
        bool offered;
        std::string prepared; // outcome of preparing it (stored if not offered)
    };
    const std::vector<Case> cases = {
        {"identical projects with files/ and info/",
         ActionVerificationKind::exactDirectory,
         {tree.path("p1"), tree.path("p2")},
         true,
         "plan"},
        {"a copy in a plain info/",
         ActionVerificationKind::exactFile,
         {tree.path("docs/info/c.bin"), tree.path("live/c.bin")},
         true,
         "plan"},
        {"a build folder holding files/ and info/",
         ActionVerificationKind::reclaimableDirectory,
         {tree.path("web/node_modules")},
         true,
         "plan"},
        {"an unrecorded item of a trash-named folder",
         ActionVerificationKind::exactFile,
         {tree.path(".Trash-4242/files/video.bin"), tree.path("live/video.bin")},
         false,
         "targetInTrash " + tree.path(".Trash-4242/files/video.bin")},
        {"a build folder that is a former trash",
         ActionVerificationKind::reclaimableDirectory,
         {tree.path("app/node_modules")},
         false,
         "protectedTarget " + tree.path("app/node_modules")},
    };
    for (const DuplicateVerificationDepth depth :
         {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        SCOPED_TRACE(std::string(toWire(depth)));
        const ScanSnapshot snapshot = layoutRuleScan(tree.root(), depth);
        EXPECT_FALSE(layoutRuleNamesIn(snapshot, tree.path(".Trash-4242")));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const NextBestAction* offered = layoutRuleAction(snapshot, c.paths);
            EXPECT_EQ(offered != nullptr, c.offered);
            const NextBestAction action = offered ? *offered
                                          : c.kind == ActionVerificationKind::reclaimableDirectory
                                              ? layoutRuleReclaim(c.paths.front())
                                              : layoutRulePair(c.kind, c.paths.front(), c.paths.back(), 90000);
            NativeScanCancellation token;
            EXPECT_EQ(outcome([&] { Preparer::prepare(action, TrashedCopies::defaultKeeperID(action), true, token); }),
                      c.prepared);
        }
        // Whatever else the scan offers prepares too.
        for (const NextBestAction& action : snapshot.actions) {
            if (action.verificationKind == ActionVerificationKind::advisory) {
                continue;
            }
            NativeScanCancellation token;
            EXPECT_EQ(outcome([&] { Preparer::prepare(action, TrashedCopies::defaultKeeperID(action), true, token); }),
                      "plan")
                << action.title;
        }
    }
    EXPECT_EQ(test::readFile(tree.path("p2/site/info/b.bin")), b); // preparing moves nothing
}

// This user's trash in use is offered for emptying only when its emptying can read it; at a mount's
// top it is named as the volume's trash, not by its folder's name.
TEST(TrashLayoutRule, OnlyAReadableTrashIsOfferedAndAVolumesTrashIsNamedByItsVolume) {
    test::TempTree tree;
    const LayoutScope layoutScope(tree);
    const std::string root = *platform::realPath(tree.root());
    struct stat rootFacts {};
    ASSERT_EQ(::stat(root.c_str(), &rootFacts), 0);
    const std::string volume = platform::volumeName(static_cast<std::uint64_t>(rootFacts.st_dev), root);
    ASSERT_FALSE(volume.empty());

    struct Case {
        const char* name;
        std::string trash; // relative to the tree
        std::function<void(const std::string& trash)> spoil;
        std::string title; // "" when not offered
    };
    const auto moveAside = [&](const std::string& trash, const char* part, bool link) {
        const std::string aside = tree.path(std::string("aside-") + part);
        ASSERT_EQ(::rename((trash + "/" + part).c_str(), aside.c_str()), 0);
        if (link) {
            ASSERT_EQ(::symlink(aside.c_str(), (trash + "/" + part).c_str()), 0);
        }
    };
    const std::vector<Case> cases = {
        {"the home trash", "home/.local/share/Trash", [](const std::string&) {}, "Papierkorb leeren: Trash"},
        {"the volume's .Trash-<uid>", ".Trash-" + kLayoutRuleUid, [](const std::string&) {},
         "Papierkorb leeren: Papierkorb auf " + volume},
        {"this user's folder in the sticky .Trash", ".Trash/" + kLayoutRuleUid, [](const std::string&) {},
         "Papierkorb leeren: Papierkorb auf " + volume},
        {"files/ a link", "home/.local/share/Trash", [&](const std::string& trash) { moveAside(trash, "files", true); },
         ""},
        {"files/ missing", ".Trash-" + kLayoutRuleUid,
         [&](const std::string& trash) { moveAside(trash, "files", false); }, ""},
        {"info/ a link", ".Trash/" + kLayoutRuleUid, [&](const std::string& trash) { moveAside(trash, "info", true); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write(c.trash + "/files/photo.jpg", test::patternedContents('p', 20000));
        tree.write(c.trash + "/info/photo.jpg.trashinfo", "[Trash Info]\nPath=/photo.jpg\n");
        if (c.trash.starts_with(".Trash/")) {
            tree.chmod(".Trash", 01777);
        }
        const std::string trash = tree.path(c.trash);
        c.spoil(trash);
        const std::string id = "reclaim-" + NativeFileScanner::stableID(trash);
        for (const std::string& scanned : {tree.root(), trash}) {
            SCOPED_TRACE(scanned);
            const ScanSnapshot snapshot = layoutRuleScan(scanned);
            const auto emptying = std::find_if(snapshot.actions.begin(), snapshot.actions.end(),
                                               [&](const NextBestAction& action) { return action.id == id; });
            if (c.title.empty()) {
                EXPECT_EQ(emptying, snapshot.actions.end()) << emptying->title;
            } else {
                ASSERT_NE(emptying, snapshot.actions.end());
                EXPECT_EQ(emptying->title, c.title);
            }
        }
        ASSERT_EQ(std::system(("rm -rf '" + tree.path("home/.local") + "' '" + tree.path(".Trash") + "' '" +
                               tree.path(".Trash-" + kLayoutRuleUid) + "' '" + tree.root() + "'/aside-*")
                                  .c_str()),
                  0);
    }
}
