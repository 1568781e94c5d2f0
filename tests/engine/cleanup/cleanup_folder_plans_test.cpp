/*
 * Builds real folder trees in a temporary home and checks which cleanup plan, or which refusal,
 * the preparation gives for them. Most tests describe folders as targets with "~" hints, hand them
 * to the preparer as an action, and compare either the returned plan or the short text that
 * outcome makes of the result. The fixture sets HOME before a test body runs, and those hints are
 * resolved against it. Expected identities and sizes are read from the disk by small helpers using
 * lstat-like calls, so they hold on whatever file system the tests run on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/protected_target.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_identity.h"
#include "engine/support/cancellation.h"
#include "engine/support/platform_error.h"
#include "engine/vocabulary/native_scan_error.h"
#include "preparation_outcome.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
namespace Preparer = quorvane::CleanupPlanPreparer;
using quorvane::test::kindName;
using quorvane::test::outcome;

using quorvane::test::BindMount;

namespace {

using Kind = CleanupPlanPreparationError::Kind;

// The default figures, 100 bytes and 3 items, describe no real folder. Tests that look at the
// figures in a plan pass their own, so that a figure can be traced back to its target. With no
// node id, a target is known only by its path hint.
ActionTarget target(std::string id, std::string hint, std::int64_t bytes = 100, std::int64_t items = 3) {
    return ActionTarget{.id = std::move(id),
                        .nodeID = std::nullopt,
                        .pathHint = std::move(hint),
                        .logicalBytes = bytes,
                        .affectedItems = items};
}

// Passing std::nullopt as the kind gives an action that names no verification at all, which is
// different from leaving the argument out, where exactDirectory is used.
NextBestAction folderPlanAction(std::vector<ActionTarget> targets,
                                std::optional<ActionVerificationKind> kind = ActionVerificationKind::exactDirectory) {
    NextBestAction action;
    action.id = "review-folder-3";
    action.title = "Identische Ordner";
    action.targets = std::move(targets);
    action.verificationKind = kind;
    return action;
}

// The item at a path and the folder holding it, as a plan's confirmation records them.
ConfirmedCleanupItem lstatItem(const std::string& path) {
    // The path must be given without "~" or trailing parts to resolve, since the folder is found
    // simply by cutting off the last component.
    const auto item = platform::itemIdentity(path);
    const auto folder = platform::itemIdentity(std::string(platform::deletingLastPathComponent(path)));
    // A function that returns a value cannot use ASSERT_TRUE, so a missing item is recorded as a
    // failure here and the default identities below keep the value_or calls from reading an empty
    // optional.
    EXPECT_TRUE(item && folder) << path;
    return ConfirmedCleanupItem{.item = item.value_or(platform::ItemIdentity{}),
                                .folder = folder.value_or(platform::ItemIdentity{})};
}

// A temporary tree whose "home" folder stands in for the user's home for the test's duration.
class FolderPlans : public ::testing::Test {
protected:
    // The folder has to exist before realPath can resolve it. Resolving it matters because plans
    // carry resolved paths: were the temporary directory itself reached through a link, the paths
    // built by inHome would not equal those in a plan.
    void SetUp() override {
        tree.mkdir("home");
        home = *platform::realPath(tree.path("home"));
        m_home.emplace("HOME", home);
    }

    // Joins the text and resolves nothing, so the result can name a link or an item that does not
    // exist.
    std::string inHome(std::string_view relative) const { return home + "/" + std::string(relative); }

    // One copy of the sample tree below home: files, a hidden file, a nested and an empty folder,
    // a package, a link.
    void sampleTree(const std::string& folder) {
        // The writes make the parent folders as they go, so a name such as "real/x" or
        // "original/inner" works as well as a plain one.
        tree.write("home/" + folder + "/a.txt", "alpha");
        tree.write("home/" + folder + "/.hidden", "secret");
        tree.write("home/" + folder + "/sub/deep/b.bin", std::string(70000, 'b'));
        tree.mkdir("home/" + folder + "/empty");
        tree.write("home/" + folder + "/Tool.app/Contents/info", "bundle");
        // The link text is relative, so it is the same in every copy. An absolute text would
        // contain the name of the copy, and two sample trees would then differ.
        tree.symlink("home/" + folder + "/link", "sub/deep/b.bin");
    }

    // Members are destroyed in reverse order: the HOME override goes first, and only then the tree
    // that it points into.
    test::TempTree tree;
    std::string home;

private:
    std::optional<test::ScopedEnv> m_home;
};

} // namespace

// Follows one successful plan through all its fields, then prepares the same targets again to see
// which fields are stable and which are new each time.
TEST_F(FolderPlans, IdenticalFoldersKeepTheSecond) {
    sampleTree("one");
    sampleTree("two");
    // The link leads to the home itself, so "~/via/./two" is a roundabout way to write "~/two".
    // The plan must come out with the plain path.
    tree.symlink("home/via", ".");
    NativeScanCancellation token;
    const NextBestAction action =
        folderPlanAction({target("t1", "~/one", 12345, 77), target("t2", "~/via/./two", 5, 1)});
    // Taken before the preparation, so the plan's own time can be equal to it but not earlier.
    const Timestamp before = Timestamp::now();
    const PreparedCleanupPlan plan = Preparer::prepareExactDirectoryTrash(action, "t2", token);
    ASSERT_TRUE(plan.confirmation.has_value());
    const auto& checked = plan.confirmation->operations;
    // The kept folder is confirmed as well as the trashed one, with the identity of its parent
    // folder, although no operation is made for it.
    EXPECT_EQ(plan.confirmation->kept, lstatItem(inHome("two")));

    EXPECT_TRUE(plan.id.starts_with("plan-"));
    // "plan-" takes 5 characters and the generated part 36, so an id is 41 characters long.
    EXPECT_EQ(plan.id.size(), 5u + 36u);
    EXPECT_EQ(plan.actionID, "review-folder-3");
    EXPECT_GE(plan.preparedAt, before);
    EXPECT_EQ(plan.verificationKind, CleanupVerificationKind::exactDirectory);
    EXPECT_EQ(plan.canonicalTargetID, "t2");
    EXPECT_EQ(plan.canonicalPath, inHome("two"));
    // regex_match has to cover the whole string: 7 characters of "sha256:" and 64 lowercase hex
    // digits, 71 in all, with nothing before or after.
    EXPECT_TRUE(std::regex_match(plan.verificationFingerprint, std::regex("sha256:[0-9a-f]{64}")))
        << plan.verificationFingerprint;
    // The scan's figures, not recounted.
    ASSERT_EQ(plan.operations.size(), 1u);
    // The files written by sampleTree add up to 5 + 6 + 70000 + 6 = 70017 bytes, so 12345 and 77
    // can only have come from the target. The kept target's figures, 5 and 1, appear nowhere.
    EXPECT_EQ(plan.operations[0],
              (PreparedCleanupOperation{
                  .id = "trash-t1", .originalPath = inHome("one"), .logicalBytes = 12345, .affectedItems = 77}));
    ASSERT_EQ(checked.size(), 1u);
    // Confirmed items and operations correspond by index, so the item at 0 belongs to the
    // operation at 0.
    EXPECT_EQ(checked[0], lstatItem(inHome("one")));

    // Without a kind, and through the dispatch, the same proof; the tree hash ignores where the
    // folders are.
    for (const auto kind :
         {std::optional<ActionVerificationKind>(), std::optional(ActionVerificationKind::exactDirectory)}) {
        const NextBestAction same = folderPlanAction(action.targets, kind);
        const PreparedCleanupPlan again = Preparer::prepare(same, "t2", false, token);
        EXPECT_EQ(again.verificationKind, CleanupVerificationKind::exactDirectory);
        EXPECT_EQ(again.verificationFingerprint, plan.verificationFingerprint);
        EXPECT_EQ(again.operations, plan.operations);
        // Everything else may repeat, but each preparation is given an id of its own.
        EXPECT_NE(again.id, plan.id);
    }
}

TEST_F(FolderPlans, ThreeCopiesWithTheKeeperInTheMiddle) {
    // The keeper is placed between the two others to show that leaving it out disturbs neither the
    // order nor the pairing of the rest.
    for (const char* copy : {"c1", "c2", "c3"}) {
        sampleTree(copy);
    }
    NativeScanCancellation token;
    const NextBestAction action =
        folderPlanAction({target("t1", "~/c1", 10, 1), target("t2", "~/c2", 20, 2), target("t3", "~/c3", 30, 3)});
    const PreparedCleanupPlan plan = Preparer::prepareExactDirectoryTrash(action, "t2", token);
    ASSERT_TRUE(plan.confirmation.has_value());
    const auto& checked = plan.confirmation->operations;
    EXPECT_EQ(plan.canonicalPath, inHome("c2"));
    ASSERT_EQ(plan.operations.size(), 2u);
    // Operations follow the order of the targets with the keeper skipped: t1, t2, t3 with t2 kept
    // gives c1 at 0 and c3 at 1.
    EXPECT_EQ(plan.operations[0].originalPath, inHome("c1"));
    EXPECT_EQ(plan.operations[1].originalPath, inHome("c3"));
    // The 3 is the figure of t3. A mix-up of indexes after skipping the keeper would show the 2 of
    // t2 here.
    EXPECT_EQ(plan.operations[1].affectedItems, 3);
    EXPECT_EQ(checked, (std::vector{lstatItem(inHome("c1")), lstatItem(inHome("c3"))}));
}

TEST_F(FolderPlans, ChecksAndDifferences) {
    tree.write("home/file", "x");
    tree.mkdir("home/real");
    // This one folder can be reached as real/x and as linkedparent/x, which the duplicate case
    // below relies on.
    sampleTree("real/x");
    tree.symlink("home/linkedparent", "real");
    sampleTree("base");
    // Makes a fresh sample tree and applies one change to it. The change gets the path relative to
    // the temporary tree, "home/byte" for instance, while the caller gets the hint "~/byte" for
    // use in a target.
    const auto variant = [&](const std::string& name, const std::function<void(const std::string&)>& change) {
        sampleTree(name);
        change("home/" + name);
        return "~/" + name;
    };
    // "alphA" is as long as "alpha", so the sizes agree and only reading the contents can tell the
    // two files apart.
    const std::string oneByte = variant("byte", [&](const std::string& f) { tree.write(f + "/a.txt", "alphA"); });
    // The added file is empty, so the total of bytes stays the same; its name alone makes the
    // difference.
    const std::string hidden = variant("hidden", [&](const std::string& f) { tree.write(f + "/sub/.extra", ""); });
    const std::string emptyFolder =
        variant("emptyfolder", [&](const std::string& f) { tree.mkdir(f + "/empty/more"); });
    const std::string linkText = variant("linktext", [&](const std::string& f) {
        ::unlink(tree.path(f + "/link").c_str());
        tree.symlink(f + "/link", "./sub/deep/b.bin"); // leads to the same file, written otherwise
    });
    // A copy that has become a link to the other since the scan.
    tree.symlink("home/replaced", "base");
    sampleTree("third");

    struct Case {
        const char* name;
        std::vector<ActionTarget> targets;
        std::string keeping;
        std::string expected;
    };
    // The cases also fix the order of the checks. "unknown keeper" has two missing folders, yet
    // the keeper is reported, so it is looked up before any path. In "a file" the second target is
    // missing, yet the first is reported as no directory, so one target passes both checks before
    // the next is touched. "replaced" leads to the very folder it is paired with, yet the answer
    // is targetsChanged and not duplicateTarget: links in the parent path are resolved, but a link
    // in the last place counts as an item of its own.
    const std::vector<Case> cases = {
        {"one target", {target("t1", "~/base")}, "t1", "insufficientTargets"},
        {"unknown keeper", {target("t1", "~/gone"), target("t2", "~/gone2")}, "t9", "missingKeeper"},
        {"missing", {target("t1", "~/base"), target("t2", "~/gone")}, "t1", "pathUnavailable ~/gone"},
        {"a file", {target("t1", "~/file"), target("t2", "~/gone")}, "t1", "targetIsNotDirectory ~/file"},
        {"through a linked parent",
         {target("t1", "~/real/x"), target("t2", "~/linkedparent/x")},
         "t1",
         "duplicateTarget"},
        {"one byte differs", {target("t1", "~/base"), target("t2", oneByte)}, "t1", "targetsChanged"},
        {"an extra hidden file", {target("t1", "~/base"), target("t2", hidden)}, "t1", "targetsChanged"},
        {"an extra empty folder", {target("t1", "~/base"), target("t2", emptyFolder)}, "t2", "targetsChanged"},
        {"other link texts", {target("t1", "~/base"), target("t2", linkText)}, "t1", "targetsChanged"},
        {"two of three identical",
         {target("t1", "~/base"), target("t2", "~/third"), target("t3", oneByte)},
         "t1",
         "targetsChanged"},
        {"a copy replaced by a link", {target("t1", "~/replaced"), target("t2", "~/base")}, "t2", "targetsChanged"},
        {"the keeper replaced by a link",
         {target("t1", "~/third"), target("t2", "~/replaced")},
         "t2",
         "targetsChanged"},
        {"all well", {target("t1", "~/base"), target("t2", "~/third")}, "t1", "plan"},
    };
    NativeScanCancellation token;
    for (const Case& c : cases) {
        const NextBestAction action = folderPlanAction(c.targets);
        // The lambda drops the plan; outcome reports "plan" for a normal return and otherwise a
        // text for the error, with the hint of the target where the error names a path.
        EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(action, c.keeping, token); }), c.expected)
            << c.name;
    }
}

TEST_F(FolderPlans, CancelledBeforeTheWalkButNotBeforeTheChecks) {
    sampleTree("one");
    sampleTree("two");
    NativeScanCancellation token;
    token.cancel();
    const NextBestAction action = folderPlanAction({target("t1", "~/one"), target("t2", "~/two")});
    // Both folders are present and identical, so without the cancellation this would give a plan.
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(action, "t1", token); }), "cancelled");
    const NextBestAction missing = folderPlanAction({target("t1", "~/one"), target("t2", "~/gone")});
    // The token is cancelled here too, but the missing path is found first, so the path checks run
    // before the token has an effect.
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(missing, "t1", token); }), "pathUnavailable ~/gone");
}

// Cancelling while the walk of a large tree is under way: the watcher waits until the walk holds
// a folder of the first copy open.
TEST_F(FolderPlans, CancelledWhileAFolderIsWalked) {
    for (const char* copy : {"big1", "big2"}) {
        // 40 folders of 50 files make 2000 files in each copy, enough to keep the walk busy while
        // the watcher looks for it.
        for (int d = 0; d < 40; ++d) {
            for (int f = 0; f < 50; ++f) {
                tree.write(std::string("home/") + copy + "/d" + std::to_string(d) + "/f" + std::to_string(f), "z");
            }
        }
    }
    const NextBestAction action = folderPlanAction({target("t1", "~/big1"), target("t2", "~/big2")});
    NativeScanCancellation token;
    // done tells the watcher to give up, and cancelledDuringWalk tells the test that the
    // cancellation really happened inside a walk. Both are shared between two threads and
    // therefore atomic.
    std::atomic<bool> done{false};
    std::atomic<bool> cancelledDuringWalk{false};
    std::jthread watcher([&] {
        // The prefix ends in "/d", so an open descriptor on big1 itself does not match; the walk
        // has to be inside one of the numbered folders.
        const std::string prefix = inHome("big1/d");
        while (!done.load()) {
            // Descriptors 0 to 2 are the standard streams. Polling this process's own table works
            // because the preparation runs in the same process, on the main thread.
            for (int fd = 3; fd < 64; ++fd) {
                char destination[4096];
                const std::string link = "/proc/self/fd/" + std::to_string(fd);
                const ssize_t n = ::readlink(link.c_str(), destination, sizeof destination);
                // readlink returns the length and adds no terminating zero, so the string is built
                // from n. A number that is not open gives -1 and is passed over.
                if (n > 0 && std::string(destination, static_cast<std::size_t>(n)).starts_with(prefix)) {
                    // The token is cancelled before the flag is set, so once the loop below sees
                    // the flag, the cancellation has already been made.
                    token.cancel();
                    cancelledDuringWalk = true;
                    return;
                }
            }
        }
    });
    std::string result;
    int attempts = 0;
    do {
        // A walk may finish before the watcher catches it, so the preparation is repeated. Since
        // attempts is raised before it is compared, it runs at most 200 times.
        result = outcome([&] { Preparer::prepareExactDirectoryTrash(action, "t1", token); });
    } while (!cancelledDuringWalk.load() && ++attempts < 200);
    // Has to come before the join: a watcher that never saw the walk loops until this flag is set,
    // and the join would wait for it without end.
    done = true;
    watcher.join();
    ASSERT_TRUE(cancelledDuringWalk.load()) << "the watcher never saw the walk";
    EXPECT_EQ(result, "cancelled");
}

// Both copies hold a folder nobody may read: the walk cannot finish, so nothing is compared, and
// the preparation names that folder. A folder that may be listed but not searched fails on the
// first item it cannot describe.
TEST_F(FolderPlans, AWalkErrorFailsThePreparation) {
    // The unprivileged user needs to be able to pass through the root of the tree, or every path
    // below would already fail there and not at the folders prepared for this test.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    for (const char* copy : {"one", "two"}) {
        sampleTree(copy);
        tree.write(std::string("home/") + copy + "/locked/inside", "same");
        // The mode is set after the file inside has been written. Mode 0 forbids even listing the
        // folder, whereas 0444 below allows reading its names but, lacking the search bit, not
        // describing the items behind them.
        tree.chmod(std::string("home/") + copy + "/locked", 0);
        tree.write(std::string("home/") + copy + "-r/listed/inside", "same");
        tree.chmod(std::string("home/") + copy + "-r/listed", 0444);
    }
    const NextBestAction unreadable = folderPlanAction({target("t1", "~/one"), target("t2", "~/two")});
    const NextBestAction unsearchable = folderPlanAction({target("t1", "~/one-r"), target("t2", "~/two-r")});
    // The expected paths lie in the first target, although t2 is the keeper: the walk goes by the
    // order of the targets and stops at the first error.
    const std::string lockedPath = inHome("one/locked");
    const std::string insidePath = inHome("one-r/listed/inside");
    // Root ignores these mode bits, so the preparation has to run as another user for the walk to
    // fail at all.
    test::runAsUnprivilegedUser([&] {
        NativeScanCancellation token;
        EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(unreadable, "t2", token); }),
                  "pathUnavailable " + lockedPath);
        // 13 is EACCES on Linux. The path is that of the item inside, because listing the folder
        // itself succeeded.
        EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(unsearchable, "t2", token); }),
                  "platform error 13 " + insidePath);
    });
    // With the modes restored, the same action can be prepared again, and the folders can also be
    // emptied when the tree is removed.
    for (const char* copy : {"one", "two"}) {
        tree.chmod(std::string("home/") + copy + "/locked", 0755);
        tree.chmod(std::string("home/") + copy + "-r/listed", 0755);
    }
    // Readable again, the copies are identical.
    NativeScanCancellation token;
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(unreadable, "t2", token); }), "plan");
}

// A FIFO in both copies is walked but never opened: the analysis finds it unreadable, so the copies
// are not proven identical, and nothing waits for a writer. Should the preparation block on the
// FIFO after all, the test opens the write ends to set it free and fails.
TEST_F(FolderPlans, AFifoInBothCopiesIsUnreadableNotAHang) {
    for (const char* copy : {"one", "two"}) {
        sampleTree(copy);
        tree.fifo(std::string("home/") + copy + "/pipe");
    }
    const NextBestAction action = folderPlanAction({target("t1", "~/one"), target("t2", "~/two")});
    NativeScanCancellation token;
    // std::launch::async insists on a thread of its own. A deferred call would not start until
    // get, and the timed wait could not observe it.
    auto preparation = std::async(std::launch::async, [&] {
        return outcome([&] { Preparer::prepareExactDirectoryTrash(action, "t1", token); });
    });
    if (preparation.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        for (const char* copy : {"one", "two"}) {
            // Opening a FIFO to read waits until someone opens it to write. With O_NONBLOCK this
            // open succeeds if a reader is waiting, and that reader then goes on; with no reader
            // it fails at once, so the test cannot become stuck here itself.
            const int fd = ::open(tree.path(std::string("home/") + copy + "/pipe").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        ADD_FAILURE() << "the preparation waited on a FIFO";
    }
    // get waits for the preparation to end, which is why a blocked one has to be released above
    // first.
    EXPECT_EQ(preparation.get(), "targetsChanged");
}

TEST_F(FolderPlans, ProtectedTargetsAreRefused) {
    sampleTree("copy");
    tree.mkdir("home/shared");
    // World-writable with the sticky bit, as /tmp usually is. The folder "below" has neither and
    // serves as the counterpart that is accepted.
    tree.chmod("home/shared", 01777);
    tree.mkdir("home/declared");
    tree.mkdir("home/below");
    std::vector<std::string> probed;
    const test::TempTree& t = tree;
    // While it is in scope, this function answers whether a path is a mount point, so no real
    // mount and no root rights are needed. It says yes for "declared" alone and records what it
    // was asked.
    const ProtectedTarget::ScopedMountPointProbe probe([&](const std::string& path) {
        probed.push_back(path);
        return path == *platform::realPath(t.path("home/declared"));
    });
    const std::string parentOfHome = tree.root();
    struct Case {
        std::string hint;
        std::string expected;
    };
    // The error repeats the hint as it was written: "~" and "~/" mean the same folder but are
    // reported differently.
    const std::vector<Case> cases = {
        {"/", "protectedTarget /"},
        {"~", "protectedTarget ~"},
        {"~/", "protectedTarget ~/"},
        {parentOfHome, "protectedTarget " + parentOfHome},
        {"~/shared", "protectedTarget ~/shared"},
        {"~/declared", "protectedTarget ~/declared"},
        {"~/below", "targetsChanged"}, // not protected: compared, and not identical
    };
    NativeScanCancellation token;
    for (const Case& c : cases) {
        // t1 is an ordinary folder, so any refusal must be due to t2.
        const NextBestAction folders = folderPlanAction({target("t1", "~/copy"), target("t2", c.hint)});
        EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(folders, "t1", token); }), c.expected) << c.hint;
        // As the keeper too: no plan names it at all.
        EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(folders, "t2", token); }), c.expected) << c.hint;
        const NextBestAction reclaim =
            folderPlanAction({target("t1", c.hint)}, ActionVerificationKind::reclaimableDirectory);
        const std::string reclaimed = outcome([&] { Preparer::prepareReclaimableDirectory(reclaim); });
        // A reclaimable folder is not compared with another, so the one hint that ends in
        // targetsChanged above gives a plan here. The protected ones are refused in the same
        // words.
        EXPECT_EQ(reclaimed, c.expected == "targetsChanged" ? "plan" : c.expected) << c.hint;
    }
    // The probe sees the path with its leading links resolved.
    EXPECT_NE(std::find(probed.begin(), probed.end(), inHome("below")), probed.end());
    // After the existence and kind checks: a missing first target is reported first.
    const NextBestAction missingFirst = folderPlanAction({target("t1", "~/gone"), target("t2", "/")});
    // "/" would be refused as protected, but it is second in line and the check of the first
    // target has already failed.
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(missingFirst, "t1", token); }),
              "pathUnavailable ~/gone");
}

TEST_F(FolderPlans, RealMountPointsAreRefused) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    sampleTree("copy");
    tree.mkdir("home/mounted");
    // The mount lasts as long as this object. The file is written after mounting and so lands in
    // the mounted file system; written earlier, it would be hidden beneath it.
    const test::TmpfsMount mount(tree.path("home/mounted"));
    tree.write("home/mounted/a.txt", "alpha");
    // No probe is installed in this test, so the answers come from the system itself.
    EXPECT_TRUE(ProtectedTarget::isMountPoint(inHome("mounted")));
    EXPECT_FALSE(ProtectedTarget::isMountPoint(inHome("copy")));
    NativeScanCancellation token;
    const NextBestAction folders = folderPlanAction({target("t1", "~/copy"), target("t2", "~/mounted")});
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(folders, "t1", token); }),
              "protectedTarget ~/mounted");
    const NextBestAction reclaim =
        folderPlanAction({target("t1", "~/mounted")}, ActionVerificationKind::reclaimableDirectory);
    EXPECT_EQ(outcome([&] { Preparer::prepareReclaimableDirectory(reclaim); }), "protectedTarget ~/mounted");
}

// A bind mount shows one folder at two paths. Its mount point keeps st_dev but not the mount id,
// so it is protected; a folder below it is one folder with its original, so it is a duplicate.
TEST_F(FolderPlans, ABindMountIsOneFolderNotTwo) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    sampleTree("original/inner");
    tree.mkdir("home/view");
    // The sample tree is made before the bind, and appears under both original/inner and
    // view/inner without being copied.
    const BindMount bind(tree.path("home/original"), tree.path("home/view"));
    NativeScanCancellation token;
    const NextBestAction inner = folderPlanAction({target("t1", "~/original/inner"), target("t2", "~/view/inner")});
    // The two paths differ even when fully resolved, so comparing path texts would not reveal the
    // duplicate; the identity of the folder does.
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(inner, "t1", token); }), "duplicateTarget");
    const NextBestAction whole = folderPlanAction({target("t1", "~/original"), target("t2", "~/view")});
    EXPECT_EQ(outcome([&] { Preparer::prepareExactDirectoryTrash(whole, "t1", token); }), "protectedTarget ~/view");
}

TEST_F(FolderPlans, ReclaimableFolders) {
    tree.mkdir("home/cache");
    tree.mkdir("home/other");
    tree.write("home/file", "x");
    tree.mkdir("home/real/cache");
    tree.symlink("home/linked", "real/cache");
    tree.symlink("home/dangling", "nowhere");
    NativeScanCancellation token;

    // Two targets: one operation, for the first; the second is not even looked at.
    const NextBestAction two = folderPlanAction({target("r1", "~/./cache/../cache", 4096, 12), target("r2", "~/gone")},
                                                ActionVerificationKind::reclaimableDirectory);
    // The first hint, "~/./cache/../cache", has to come out as the plain path of the cache in
    // every field that holds a path.
    const PreparedCleanupPlan plan = Preparer::prepareReclaimableDirectory(two);
    ASSERT_TRUE(plan.confirmation.has_value());
    // Nothing is kept as the surviving copy, because this kind of plan has just the folder to be
    // cleared.
    EXPECT_EQ(plan.confirmation->kept, std::nullopt);
    std::vector<ConfirmedCleanupItem> checked = plan.confirmation->operations;
    EXPECT_TRUE(plan.id.starts_with("plan-"));
    EXPECT_EQ(plan.verificationKind, CleanupVerificationKind::reclaimableDirectory);
    EXPECT_EQ(plan.canonicalTargetID, "r1");
    EXPECT_EQ(plan.canonicalPath, inHome("cache"));
    // With no second folder to compare, the fingerprint records the location and not a hash of the
    // contents.
    EXPECT_EQ(plan.verificationFingerprint, "location:" + inHome("cache"));
    EXPECT_EQ(plan.operations,
              (std::vector{PreparedCleanupOperation{
                  .id = "operation-r1", .originalPath = inHome("cache"), .logicalBytes = 4096, .affectedItems = 12}}));
    EXPECT_EQ(checked, std::vector{lstatItem(inHome("cache"))});
    // Through the dispatch, with keeper and checksum flag ignored: the same plan but for id and time.
    const PreparedCleanupPlan dispatched = Preparer::prepare(two, "ignored", true, token);
    EXPECT_NE(dispatched.id, plan.id);
    EXPECT_EQ(dispatched.operations, plan.operations);
    EXPECT_EQ(dispatched.verificationFingerprint, plan.verificationFingerprint);

    // A link to a folder passes; the plan names the link, and the checked item is the link itself.
    const NextBestAction link =
        folderPlanAction({target("r1", "~/linked")}, ActionVerificationKind::reclaimableDirectory);
    const PreparedCleanupPlan linked = Preparer::prepareReclaimableDirectory(link);
    // Should the confirmation be missing, the empty default leaves checked without items, and the
    // size check below fails the test before anything is indexed.
    checked = linked.confirmation.value_or(CleanupConfirmation{}).operations;
    EXPECT_EQ(linked.canonicalPath, inHome("linked"));
    EXPECT_EQ(linked.operations.at(0).originalPath, inHome("linked"));
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].item.type, platform::ItemType::symlink);
    EXPECT_EQ(checked[0], lstatItem(inHome("linked")));

    struct Case {
        std::vector<ActionTarget> targets;
        std::string expected;
    };
    // "dangling" exists as a link, but is reported as unavailable because the existence check
    // follows it. In the last case the second target is a plain file, which would be refused in
    // first place but is never examined.
    const std::vector<Case> cases = {
        {{}, "insufficientTargets"},
        {{target("r1", "~/file")}, "targetIsNotDirectory ~/file"},
        {{target("r1", "~/gone")}, "pathUnavailable ~/gone"},
        {{target("r1", "~/dangling")}, "pathUnavailable ~/dangling"},
        {{target("r1", "~/other"), target("r2", "~/file")}, "plan"},
    };
    for (const Case& c : cases) {
        const NextBestAction action = folderPlanAction(c.targets, ActionVerificationKind::reclaimableDirectory);
        // The empty keeper name is no obstacle here, as this kind of plan does not look for a
        // keeper.
        EXPECT_EQ(outcome([&] { Preparer::prepare(action, "", false, token); }), c.expected)
            << (c.targets.empty() ? "none" : c.targets[0].pathHint);
    }
}

TEST(ProtectedTargetError, NamesTheTargetInItsText) {
    // The text is made of the German message, a colon and the hint, while path() gives the hint
    // alone. textKey depends only on the kind and so needs no error object.
    const CleanupPlanPreparationError error(Kind::protectedTarget, "~/Bilder");
    EXPECT_STREQ(error.what(), "Dieses Ziel ist geschützt und wird nicht bereinigt: ~/Bilder");
    EXPECT_EQ(error.path(), "~/Bilder");
    EXPECT_STREQ(CleanupPlanPreparationError::textKey(Kind::protectedTarget), "cleanup.error.protected_target");
}

namespace {

// st_blocks counts units of 512 bytes whatever the block size of the file system, so 8 blocks are
// 4096 bytes. lstat measures a link itself and not what it leads to.
std::int64_t allocatedOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

} // namespace

// The re-check measures what goes by the scan's rule, in allocated bytes: a file whose link stays
// outside frees nothing, one whose links all lie inside frees its space once.
TEST_F(FolderPlans, AReclaimableFoldersPlanMeasuresTheSpaceItFrees) {
    tree.write("home/cache/own.bin", std::string(40000, 'o'));
    tree.write("home/cache/pair/a.bin", std::string(30000, 'p'));
    // The first argument is the new name and the second the existing file. Both names lie inside
    // the cache, so removing it removes the last link.
    tree.hardlink("home/cache/pair/b.bin", "home/cache/pair/a.bin");
    tree.write("home/cache/shared.bin", std::string(90000, 's'));
    // This second name lies outside the cache, so the data stays on the disk after the cache is
    // gone.
    tree.hardlink("home/kept/shared.bin", "home/cache/shared.bin");
    const NextBestAction action =
        folderPlanAction({target("r1", "~/cache")}, ActionVerificationKind::reclaimableDirectory);
    const PreparedCleanupPlan plan = Preparer::prepareReclaimableDirectory(action);
    ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
    // b.bin is left out of the sum because it shares its space with a.bin; adding it would count
    // the same blocks twice.
    EXPECT_EQ(plan.confirmation->space->freedBytes,
              allocatedOf(inHome("cache/own.bin")) + allocatedOf(inHome("cache/pair/a.bin")));
    // The space of shared.bin is reported separately and is not part of freedBytes.
    EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, allocatedOf(inHome("cache/shared.bin")));
}

// Hidden items free their space as any other: a folder's ".cache" and its dot files count, however
// the scan was set to show them.
TEST_F(FolderPlans, AReclaimableFoldersFreedSpaceCountsItsHiddenItems) {
    tree.write("home/build/out.o", std::string(10000, 'o'));
    tree.write("home/build/.cache/objects.bin", std::string(60000, 'c'));
    tree.write("home/build/.stamp", std::string(5000, 's'));
    const NextBestAction action =
        folderPlanAction({target("r1", "~/build")}, ActionVerificationKind::reclaimableDirectory);
    const PreparedCleanupPlan plan = Preparer::prepareReclaimableDirectory(action);
    ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
    // Two of the three summands are hidden, one through its folder and one through its own name.
    // If hidden items were skipped, only out.o would remain.
    EXPECT_EQ(plan.confirmation->space->freedBytes, allocatedOf(inHome("build/out.o")) +
                                                        allocatedOf(inHome("build/.cache/objects.bin")) +
                                                        allocatedOf(inHome("build/.stamp")));
    // Each of these files has a single name, so no link holds back any space.
    EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, 0);
}

// Emptying a trash removes its listed items and their .trashinfo: a trashed name of a live file
// frees nothing, wherever the live name lies.
TEST_F(FolderPlans, AnEmptiedTrashsPlanMeasuresOnlyWhatItsItemsFree) {
    // This user's trash at the top of the home, declared a mount's top.
    const std::string trash = ".Trash-" + std::to_string(::geteuid());
    // With the home declared a mount's top, the folder named after the user's id counts as a trash
    // there, without a real mount. The declaration ends with this object.
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(tree.path("home"))});
    // The live name is tried right beside the trash and again five folders deep, so that a search
    // of limited depth or of nearby folders alone would be noticed.
    for (const std::string live : {"live.bin", "a/b/c/d/e/live.bin"}) {
        SCOPED_TRACE(live);
        // Each round begins with a new trash. The live.bin of the first round stays in the home,
        // but it names the old file, not the backup.bin written next.
        test::removeTree(tree.path("home/" + trash));
        tree.write("home/" + trash + "/files/snapshot/backup.bin", std::string(200000, 'b'));
        tree.write("home/" + trash + "/info/snapshot.trashinfo", "[Trash Info]\nPath=/snapshot\n");
        tree.write("home/" + trash + "/files/sole.bin", std::string(20000, 's'));
        tree.write("home/" + trash + "/info/sole.bin.trashinfo", "[Trash Info]\nPath=/sole.bin\n");
        test::removeTree(tree.path("home/" + live));
        // backup.bin now has two names, one inside the trash and one outside, so emptying the
        // trash leaves its data in place.
        tree.hardlink("home/" + live, "home/" + trash + "/files/snapshot/backup.bin");
        const NextBestAction action =
            folderPlanAction({target("t", "~/" + trash)}, ActionVerificationKind::reclaimableDirectory);
        const PreparedCleanupPlan plan = Preparer::prepareReclaimableDirectory(action);
        // Checked first because a plan that treated the trash as an ordinary folder would clear it
        // by other rules.
        ASSERT_TRUE(plan.emptiesTrash());
        ASSERT_TRUE(plan.confirmation->space);
        // snapshot.trashinfo counts although the backup it describes frees nothing: the info file
        // is removed with its item and has no other name.
        EXPECT_EQ(plan.confirmation->space->freedBytes, allocatedOf(inHome(trash + "/files/sole.bin")) +
                                                            allocatedOf(inHome(trash + "/info/sole.bin.trashinfo")) +
                                                            allocatedOf(inHome(trash + "/info/snapshot.trashinfo")));
        // Measured through the live name, which gives the same figure as the trashed one, since
        // both are links to one file.
        EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, allocatedOf(inHome(live)));
    }
}
