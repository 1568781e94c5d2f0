#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "app/features/workspace/startup_task.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/platform/item_identity.h"
#include "engine/support/timestamp.h"
#include "fake_scan_runner.h"

namespace quorvane::app {
namespace {

TEST(StartupTask, AppliesTheLaunchArgumentsOnItsFirstRunOnly) {
    test::WorkspaceFixture fixture;
    auto services = fixture.services();
    services.launch = launchModeFrom({"quorvane", "--view-mode", "icicle"}, currentWorkingDirectory());
    WorkspaceViewModel model(services);
    StartupTask task(model);
    EXPECT_FALSE(task.hasRun());
    EXPECT_FALSE(model.didHandleLaunchArguments());

    task.runOnce();
    EXPECT_TRUE(task.hasRun());
    EXPECT_TRUE(model.didHandleLaunchArguments());
    EXPECT_EQ(model.viewState().viewMode(), TreemapViewMode::icicle);

    model.viewState().setViewMode(TreemapViewMode::flat);
    task.runOnce();
    EXPECT_EQ(model.viewState().viewMode(), TreemapViewMode::flat);
}

// The journal a permanent deletion leaves when the process ends while `original` lies under
// `aside`: started, no entries, the held item (`facts`) named.
void writeCutShortJournal(const std::string& folder, const std::string& original, const std::string& aside,
                          const struct stat& facts) {
    CleanupExecutionJournal journal{.id = newCleanupJournalID(),
                                    .actionID = "dups",
                                    .planID = "plan-1",
                                    .method = CleanupExecutionMethod::deletePermanently,
                                    .canonicalPath = original + "-kept",
                                    .startedAt = Timestamp::now(),
                                    .completedAt = std::nullopt,
                                    .status = CleanupExecutionStatus::started,
                                    .entries = {},
                                    .heldAside = HeldAsideItem{.id = "trash-t1",
                                                               .originalPath = original,
                                                               .heldAsidePath = aside,
                                                               .device = static_cast<std::int64_t>(facts.st_dev),
                                                               .inode = static_cast<std::int64_t>(facts.st_ino),
                                                               .type = "file"}};
    std::ofstream(folder + "/" + journalFileName(journal)) << encodeJournal(journal);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A run cut short left a copy under its private name: it is back under its name before the scan
// the launch arguments start looks at the folder, and the window names it; a copy whose folder is
// out of reach is named with its private path.
TEST(StartupTask, SettlesCleanupRunsCutShortBeforeTheFirstScanAndNamesWhatItFound) {
    test::ScanRunFixture fixture;
    auto& tree = fixture.base.tree;
    const std::string scope = tree.mkdir("scope");
    const std::string journals = tree.mkdir("data/Cleanup Journals");
    const std::string copy = tree.write("scope/copy.bin", "the copy");
    const std::string aside = scope + "/" + platform::privateName("copy.bin");
    ASSERT_EQ(std::rename(copy.c_str(), aside.c_str()), 0);
    struct stat facts {};
    ASSERT_EQ(::lstat(aside.c_str(), &facts), 0);
    writeCutShortJournal(journals, copy, aside, facts);
    // A second run's folder was moved away since: its journal's paths lead nowhere.
    const std::string elsewhere = tree.write("moved/" + platform::privateName("other.bin"), "other");
    const std::string gone = tree.path("gone-folder/other.bin");
    const std::string goneAside = tree.path("gone-folder/") + platform::privateName("other.bin");
    ASSERT_EQ(::lstat(elsewhere.c_str(), &facts), 0);
    writeCutShortJournal(journals, gone, goneAside, facts);

    std::atomic<bool> copyBackWhenScanned{false};
    fixture.runner->enqueue({.waits = false, .beforeWait = [&](const NativeScanProgressHandler&) {
                                 copyBackWhenScanned = ::access(copy.c_str(), F_OK) == 0;
                             }});
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", scope};
    auto services = fixture.services();
    services.locations.cleanupJournalDirectory = journals;
    WorkspaceViewModel model(services);
    StartupTask task(model);
    task.runOnce();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.runner->callCount() == 1 && !model.scanSession().isScanning(); }));

    EXPECT_TRUE(copyBackWhenScanned);
    EXPECT_EQ(contents(copy), "the copy");
    EXPECT_EQ(model.scope().scopeNoticeTitle(), "Unterbrochene Bereinigung");
    const std::string notice = model.scope().scopeNoticeMessage().value_or("");
    EXPECT_NE(notice.find(copy), std::string::npos) << notice;
    EXPECT_NE(notice.find(goneAside), std::string::npos) << notice;
    // Out of reach first: the banner's two lines show it even when more follow.
    EXPECT_LT(notice.find(goneAside), notice.find(copy));

    // Told once: the journals are finished, a second start says nothing.
    auto servicesAgain = fixture.services();
    servicesAgain.locations.cleanupJournalDirectory = journals;
    servicesAgain.launch = launchModeFrom({"quorvane"}, currentWorkingDirectory());
    WorkspaceViewModel second(servicesAgain);
    StartupTask secondTask(second);
    secondTask.runOnce();
    EXPECT_FALSE(second.scope().scopeNoticeMessage());
}

TEST(StartupTask, InterruptedCleanupNoticeSaysNothingWithoutAnItemToName) {
    EXPECT_FALSE(interruptedCleanupNotice({}));
    EXPECT_FALSE(interruptedCleanupNotice({SettledItem{.journalID = "cleanup-1",
                                                       .originalPath = "/a/b",
                                                       .heldAsidePath = "/a/.b",
                                                       .outcome = SettledItem::Outcome::gone}}));
}

// A journal settling left alone (too large, unreadable, or naming no item held aside by a run) is
// named by its file, once, before the items put back; nothing names it as put back.
TEST(StartupTask, InterruptedCleanupNoticeNamesAJournalLeftAloneByItsFileOnce) {
    const auto notice = interruptedCleanupNotice({
        SettledItem{.journalID = "cleanup-1",
                    .originalPath = "/a/b",
                    .heldAsidePath = "/a/.b.0123abcd-4567",
                    .outcome = SettledItem::Outcome::restored},
        SettledItem{.journalID = "cleanup-huge",
                    .originalPath = "",
                    .heldAsidePath = "",
                    .outcome = SettledItem::Outcome::leftAlone},
    });
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-huge.json\n"
                       "Eine unterbrochene Bereinigung wurde beendet: /a/b liegt wieder unter seinem Namen.");
}

} // namespace
} // namespace quorvane::app
