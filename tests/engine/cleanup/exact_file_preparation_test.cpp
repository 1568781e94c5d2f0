#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/cleanup/protected_target.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_identity.h"
#include "engine/support/cancellation.h"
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

namespace {

using Kind = CleanupPlanPreparationError::Kind;

constexpr std::int64_t kChunk = 4 * 1024 * 1024;
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

ActionTarget fileTarget(std::string id, std::string hint, std::int64_t bytes) {
    return ActionTarget{.id = std::move(id),
                        .nodeID = std::nullopt,
                        .pathHint = std::move(hint),
                        .logicalBytes = bytes,
                        .affectedItems = 1};
}

NextBestAction fileAction(std::vector<ActionTarget> targets,
                          std::optional<ActionVerificationKind> kind = ActionVerificationKind::exactFile) {
    NextBestAction action;
    action.id = "review-group-7";
    action.title = "Doppelte Dateien";
    action.targets = std::move(targets);
    action.verificationKind = kind;
    return action;
}

// A temporary tree whose "home" folder stands in for the user's home for the test's duration.
class ExactFilePreparation : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("home");
        tree.mkdir("elsewhere");
        home = *platform::realPath(tree.path("home"));
        m_home.emplace("HOME", home);
    }

    std::string inHome(std::string_view relative) const { return home + "/" + std::string(relative); }

    test::TempTree tree;
    std::string home;

private:
    std::optional<test::ScopedEnv> m_home;
};

std::string sha256sum(const std::string& path) {
    std::string command = "sha256sum '" + path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return {};
    }
    char digest[65] = {};
    const std::size_t n = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, n);
}

// Bytes that differ from chunk to chunk, so a misplaced chunk changes the digest.
std::string patterned(std::int64_t size) {
    std::string out(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    }
    return out;
}

} // namespace

TEST_F(ExactFilePreparation, ChecksFailInTheirOrder) {
    tree.write("home/a", "same!");
    tree.write("home/b", "same!");
    tree.write("home/real/x", "same!");
    tree.symlink("home/alias", "real");
    tree.hardlink("home/hard", "home/a");
    tree.mkdir("home/dir");
    tree.fifo("home/pipe");
    struct Case {
        const char* name;
        std::vector<ActionTarget> targets;
        std::string keeping;
        bool cancelledToken; // the checks before any disk access do not look at the token
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one existing target", {fileTarget("t1", "~/a", 5)}, "t1", false, "insufficientTargets"},
        {"one missing target", {fileTarget("t1", "~/gone", 5)}, "t1", true, "insufficientTargets"},
        {"unknown keeper, nothing on disk",
         {fileTarget("t1", "~/gone", 5), fileTarget("t2", "~/gone2", 5)},
         "t9",
         true,
         "missingKeeper"},
        {"cancelled before the first check",
         {fileTarget("t1", "~/gone", 5), fileTarget("t2", "~/gone2", 5)},
         "t1",
         true,
         "cancelled"},
        {"home hint and its absolute form",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", inHome("a"), 5)},
         "t1",
         false,
         "duplicateTarget"},
        {"through a linked parent",
         {fileTarget("t1", "~/real/x", 5), fileTarget("t2", "~/alias/x", 5)},
         "t1",
         false,
         "duplicateTarget"},
        {"dot segments",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/dir/../a", 5)},
         "t1",
         false,
         "duplicateTarget"},
        {"two hard links", {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/hard", 5)}, "t1", false, "duplicateTarget"},
        {"two equal targets and a missing third",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/a", 5), fileTarget("t3", "~/gone", 5)},
         "t1",
         false,
         "pathUnavailable ~/gone"},
        {"missing before a folder",
         {fileTarget("t1", "~/gone", 5), fileTarget("t2", "~/dir", 5)},
         "t2",
         false,
         "pathUnavailable ~/gone"},
        {"folder before a missing one",
         {fileTarget("t1", "~/dir", 5), fileTarget("t2", "~/gone", 5)},
         "t2",
         false,
         "targetIsNotFile ~/dir"},
        {"a FIFO", {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/pipe", 0)}, "t1", false, "targetIsNotFile ~/pipe"},
        {"\"~\" is the home folder",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", "~", 5)},
         "t1",
         false,
         "targetIsNotFile ~"},
        {"\"~/\" is the home folder",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/", 5)},
         "t1",
         false,
         "targetIsNotFile ~/"},
        {"\"~name\" is not expanded",
         {fileTarget("t1", "~/a", 5), fileTarget("t2", "~a", 5)},
         "t1",
         false,
         "pathUnavailable ~a"},
        {"a size changed", {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/b", 4)}, "t1", false, "targetsChanged"},
        {"all well", {fileTarget("t1", "~/a", 5), fileTarget("t2", "~/b", 5)}, "t1", false, "plan"},
    };
    for (const Case& c : cases) {
        NativeScanCancellation token;
        if (c.cancelledToken) {
            token.cancel();
        }
        const NextBestAction action = fileAction(c.targets);
        EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, c.keeping, false, token); }), c.expected)
            << c.name;
    }
}

TEST_F(ExactFilePreparation, PlanWithoutProofUsesResolvedPathsAndTheScanFingerprint) {
    tree.write("home/a", "12345678");
    tree.write("home/real/b", "12345678");
    tree.symlink("home/alias", "real");
    NativeScanCancellation token;
    for (const auto kind : {ActionVerificationKind::exactFile, ActionVerificationKind::probableFile}) {
        const NextBestAction action = fileAction({fileTarget("t1", "~/a", 8), fileTarget("t2", "~/alias/b", 8)}, kind);
        const PreparedCleanupPlan plan = Preparer::prepare(action, "t1", false, token);
        EXPECT_EQ(plan.verificationKind, CleanupVerificationKind::exactFile);
        EXPECT_EQ(plan.verificationFingerprint, kind == ActionVerificationKind::exactFile
                                                    ? "scan-verified:review-group-7"
                                                    : "scan-sampled:review-group-7");
        EXPECT_EQ(plan.actionID, "review-group-7");
        EXPECT_EQ(plan.canonicalTargetID, "t1");
        EXPECT_EQ(plan.canonicalPath, inHome("a"));
        ASSERT_EQ(plan.operations.size(), 1u);
        EXPECT_EQ(plan.operations[0],
                  (PreparedCleanupOperation{
                      .id = "trash-t2", .originalPath = inHome("real/b"), .logicalBytes = 8, .affectedItems = 1}));
    }
}

TEST_F(ExactFilePreparation, AdvisoriesAreNotExecutable) {
    tree.write("home/a", "x");
    tree.write("home/b", "x");
    NativeScanCancellation token;
    const NextBestAction action =
        fileAction({fileTarget("t1", "~/a", 1), fileTarget("t2", "~/b", 1)}, ActionVerificationKind::advisory);
    EXPECT_EQ(outcome([&] { Preparer::prepare(action, "t1", true, token); }), "notExecutable");
}

// A file that is a mount point (a file bind-mounted over another) is never removed. Folders such as
// the home folder fail earlier, as not being files.
TEST_F(ExactFilePreparation, AProtectedFileIsRefusedAfterTheKindCheck) {
    tree.write("home/a", "same!");
    tree.write("home/b", "same!");
    const std::string declared = inHome("b");
    const ProtectedTarget::ScopedMountPointProbe probe([&](const std::string& path) { return path == declared; });
    NativeScanCancellation token;
    for (const bool proof : {false, true}) {
        const NextBestAction action = fileAction({fileTarget("t1", "~/a", 5), fileTarget("t2", "~/b", 5)});
        EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, "t1", proof, token); }), "protectedTarget ~/b");
        EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, "t2", proof, token); }), "protectedTarget ~/b");
    }
    const NextBestAction homeFolder = fileAction({fileTarget("t1", "~/a", 5), fileTarget("t2", "~", 5)});
    EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(homeFolder, "t1", false, token); }), "targetIsNotFile ~");
}

TEST_F(ExactFilePreparation, ABindMountedFileIsRefused) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    tree.write("home/a", "same!");
    tree.write("home/b", "same!");
    tree.write("elsewhere/c", "same!");
    ASSERT_EQ(::mount(tree.path("elsewhere/c").c_str(), tree.path("home/b").c_str(), nullptr, MS_BIND, nullptr), 0);
    NativeScanCancellation token;
    const NextBestAction action = fileAction({fileTarget("t1", "~/a", 5), fileTarget("t2", "~/b", 5)});
    const std::string result = outcome([&] { Preparer::prepareExactFileTrash(action, "t1", true, token); });
    ::umount2(tree.path("home/b").c_str(), MNT_DETACH);
    EXPECT_EQ(result, "protectedTarget ~/b");
    EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, "t1", true, token); }), "plan");
}

// A copy that has become a symbolic link since the scan: resolving it would put the link's
// destination, here outside the scanned folder, into the plan.
TEST_F(ExactFilePreparation, ACopyReplacedByALinkHasChanged) {
    tree.write("home/a", "same bytes");
    tree.write("elsewhere/precious", "same bytes");
    tree.symlink("home/b", tree.path("elsewhere/precious"));
    NativeScanCancellation token;
    const NextBestAction action = fileAction({fileTarget("t1", "~/a", 10), fileTarget("t2", "~/b", 10)});
    for (const bool proof : {false, true}) {
        EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, "t1", proof, token); }), "targetsChanged")
            << "proof " << proof;
    }
    // Also when the link is the one to keep, and when it dangles.
    const NextBestAction keepLink = fileAction({fileTarget("t1", "~/b", 10), fileTarget("t2", "~/a", 10)});
    EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(keepLink, "t2", false, token); }), "targetsChanged");
    tree.symlink("home/dangling", "nowhere");
    const NextBestAction dangling = fileAction({fileTarget("t1", "~/a", 10), fileTarget("t2", "~/dangling", 10)});
    EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(dangling, "t1", true, token); }), "targetsChanged");
}

TEST_F(ExactFilePreparation, ProofRefusesFilesThatDifferInTheLastByte) {
    std::string content = patterned(kChunk + 10);
    tree.write("home/a", content);
    content.back() = static_cast<char>(content.back() ^ 1);
    tree.write("home/b", content);
    NativeScanCancellation token;
    const auto size = static_cast<std::int64_t>(content.size());
    const auto prepared = [&](ActionVerificationKind kind, bool proof) {
        const NextBestAction action = fileAction({fileTarget("t1", "~/a", size), fileTarget("t2", "~/b", size)}, kind);
        return outcome([&] { Preparer::prepare(action, "t1", proof, token); });
    };
    EXPECT_EQ(prepared(ActionVerificationKind::probableFile, true), "notIdentical");
    EXPECT_EQ(prepared(ActionVerificationKind::exactFile, true), "targetsChanged");
    // Without the proof only metadata is read.
    EXPECT_EQ(prepared(ActionVerificationKind::probableFile, false), "plan");
    EXPECT_EQ(prepared(ActionVerificationKind::exactFile, false), "plan");
}

TEST_F(ExactFilePreparation, ProofDigestsAgreeWithSha256sum) {
    NativeScanCancellation token;
    {
        tree.write("home/empty1", "");
        tree.write("home/empty2", "");
        const NextBestAction action = fileAction({fileTarget("t1", "~/empty1", 0), fileTarget("t2", "~/empty2", 0)});
        EXPECT_EQ(Preparer::prepareExactFileTrash(action, "t1", true, token).verificationFingerprint,
                  "sha256:" + kEmptyDigest);
    }
    for (const std::int64_t size : {kChunk - 1, kChunk, kChunk + 1}) {
        const std::string content = patterned(size);
        const std::string first = tree.write("home/c1", content);
        tree.write("home/c2", content);
        const NextBestAction action = fileAction({fileTarget("t1", "~/c1", size), fileTarget("t2", "~/c2", size)});
        const PreparedCleanupPlan plan = Preparer::prepareExactFileTrash(action, "t2", true, token);
        const std::string expected = sha256sum(first);
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_EQ(plan.verificationFingerprint, "sha256:" + expected) << size;
        EXPECT_EQ(plan.canonicalPath, inHome("c2"));
    }
}

TEST_F(ExactFilePreparation, FiveTargetsWithTheKeeperThird) {
    const std::string content = patterned(kChunk / 2 + 3);
    const auto size = static_cast<std::int64_t>(content.size());
    std::vector<ActionTarget> targets;
    for (int i = 1; i <= 5; ++i) {
        tree.write("home/copy" + std::to_string(i), content);
        targets.push_back(fileTarget("t" + std::to_string(i), "~/copy" + std::to_string(i), size));
    }
    const NextBestAction action = fileAction(targets);
    NativeScanCancellation token;
    const Timestamp before = Timestamp::now();
    const PreparedCleanupPlan plan = Preparer::prepareExactFileTrash(action, "t3", true, token);
    ASSERT_TRUE(plan.confirmation.has_value());
    const auto& checked = plan.confirmation->operations;
    const auto keptIdentity = platform::itemIdentity(inHome("copy3"));
    ASSERT_TRUE(plan.confirmation->kept && keptIdentity);
    EXPECT_EQ(plan.confirmation->kept->item, *keptIdentity);
    const Timestamp after = Timestamp::now();

    EXPECT_EQ(plan.verificationFingerprint, "sha256:" + sha256sum(inHome("copy1")));
    EXPECT_EQ(plan.canonicalTargetID, "t3");
    EXPECT_EQ(plan.canonicalPath, inHome("copy3"));
    EXPECT_GE(plan.preparedAt, before);
    EXPECT_LE(plan.preparedAt, after);
    ASSERT_EQ(plan.id.size(), 5u + 36u);
    EXPECT_TRUE(plan.id.starts_with("plan-"));
    const std::vector<int> kept = {1, 2, 4, 5};
    ASSERT_EQ(plan.operations.size(), kept.size());
    ASSERT_EQ(checked.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string n = std::to_string(kept[i]);
        EXPECT_EQ(
            plan.operations[i],
            (PreparedCleanupOperation{
                .id = "trash-t" + n, .originalPath = inHome("copy" + n), .logicalBytes = size, .affectedItems = 1}));
        // The item's identity, size and times, and the folder holding it, as they were seen.
        const auto identity = platform::itemIdentity(plan.operations[i].originalPath);
        const auto folder = platform::itemIdentity(home);
        ASSERT_TRUE(identity && folder);
        EXPECT_EQ(checked[i].item, *identity);
        EXPECT_EQ(checked[i].item.type, platform::ItemType::regular);
        EXPECT_EQ(checked[i].item.size, size);
        EXPECT_TRUE(checked[i].folder.sameItem(*folder));
    }
    // Every preparation is a new plan.
    EXPECT_NE(Preparer::prepareExactFileTrash(action, "t3", false, token).id, plan.id);
}

TEST_F(ExactFilePreparation, PauseHoldsTheProofButNotTheChecks) {
    const std::string content = patterned(2 * kChunk + 1);
    const auto size = static_cast<std::int64_t>(content.size());
    tree.write("home/a", content);
    tree.write("home/b", content);
    const NextBestAction action = fileAction({fileTarget("t1", "~/a", size), fileTarget("t2", "~/b", size)});

    for (const bool resume : {true, false}) {
        NativeScanCancellation token;
        token.pause();
        // The checks alone are not held.
        EXPECT_EQ(outcome([&] { Preparer::prepareExactFileTrash(action, "t1", false, token); }), "plan");

        std::atomic<bool> finished{false};
        std::string result;
        std::jthread preparation([&] {
            result = outcome([&] { Preparer::prepareExactFileTrash(action, "t1", true, token); });
            finished = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(finished.load()) << "the proof ran while paused";
        if (resume) {
            token.resume();
        } else {
            token.cancel();
        }
        preparation.join();
        EXPECT_EQ(result, resume ? "plan" : "cancelled");
    }
}

// Cancelling the proof while it runs ends it as cancelled, unless a file earlier in target order had
// already failed: that error wins. The fifth file is hashed by the worker that took the first, so
// when the fifth is about to be read the first has certainly been tried; the token is cancelled at
// that moment, by the proof's own seam.
TEST(ExactFileProof, AnEarlierUnreadableFileBeatsACancellation) {
    test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string content(1000, 'q');
    for (const char* name : {"first", "f2", "f3", "f4", "fifth"}) {
        tree.write(name, content);
    }
    const std::string fifth = *platform::realPath(tree.path("fifth"));
    const NextBestAction action = fileAction({
        fileTarget("t1", tree.path("first"), 1000),
        fileTarget("t2", tree.path("f2"), 1000),
        fileTarget("t3", tree.path("f3"), 1000),
        fileTarget("t4", tree.path("f4"), 1000),
        fileTarget("t5", tree.path("fifth"), 1000),
    });
    const auto runCancellingAsTheFifthIsRead = [&]() -> std::string {
        NativeScanCancellation token;
        std::atomic<bool> cancelled{false};
        const Preparer::ScopedProofReadHook hook([&](const std::string& path) {
            if (path == fifth) {
                token.cancel();
                cancelled = true;
            }
        });
        const std::string result = outcome([&] { Preparer::prepareExactFileTrash(action, "t2", true, token); });
        return cancelled ? result : "never cancelled: " + result;
    };

    EXPECT_EQ(runCancellingAsTheFifthIsRead(), "cancelled");
    tree.chmod("first", 0);
    test::runAsUnprivilegedUser([&] { EXPECT_EQ(runCancellingAsTheFifthIsRead(), "read error 13"); });
    tree.chmod("first", 0644);
}
