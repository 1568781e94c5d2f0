#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/core/background_run.h"
#include "app/services/bookmark_record.h"
#include "app/services/folder_browser.h"
#include "app/services/scope_access.h"
#include "app/state/scope_model.h"
#include "fake_scan_runner.h"
#include "support/loop_volume.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopVolume;
using test::waitUntil;

// A folder holding a share whose server is stopped: every access below the mount point waits
// until the server is thawed, which each test does before the share unmounts.
struct StoppedShare {
    quorvane::test::TempTree tree;
    std::string scope = tree.mkdir("scope");
    std::string sibling = tree.mkdir("scope/sibling");
    std::string mountPoint = tree.path("scope/share");
    std::unique_ptr<LoopVolume> share;
    std::string whyNot;

    StoppedShare() {
        LoopVolume::Options options;
        options.populate = [](const std::string& folder) { std::ofstream(folder + "/f") << "x"; };
        share = LoopVolume::make(LoopVolume::Kind::sshfsShare, tree.mkdir("work"), mountPoint, whyNot, options);
        if (share) share->freezeServer();
    }
    ~StoppedShare() {
        if (share) share->thawServer();
    }

    // Runs `call` off the test's thread and says whether it returned within a generous deadline;
    // when not, the server is thawed so that it ends.
    bool returnsWhileStopped(const std::function<void()>& call) {
        auto done = std::async(std::launch::async, call);
        const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!returned) share->thawServer();
        done.get();
        return returned;
    }
};

// "Scan abbrechen" ends a scan at once while its worker waits on the stopped share; a later scan
// shows its own result, and the stuck scan's end, once the server answers again, is dropped.
TEST(StoppedShare, StoppingEndsTheScanAtOnceAndALaterScanShowsItsOwnResult) {
    StoppedShare fixture;
    if (!fixture.share) GTEST_SKIP() << fixture.whyNot;
    test::ScanRunFixture scans;
    scans.realRunner = true;
    const auto model = scans.make();
    model->startScan(fixture.mountPoint);
    ASSERT_TRUE(model->scanSession().isScanning());

    model->stopScan();
    EXPECT_TRUE(test::scanRunEnded(*model));
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);

    model->startScan(fixture.sibling);
    ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*model); }));
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    const std::string shown = model->scanSession().snapshot().rootPath;
    EXPECT_NE(shown.find("sibling"), std::string::npos) << shown;

    fixture.share->thawServer();
    ASSERT_TRUE(waitUntil([] {
        BackgroundRun::reapRetiredWorkers();
        return BackgroundRun::retiredWorkerCount() == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->scanSession().snapshot().rootPath, shown);
    EXPECT_TRUE(test::scanRunEnded(*model));
}

// The chooser's model lists the folder holding the stopped share, naming the share without asking
// it; a folder on the share stays "being read" while another opens, and nothing waits for it.
TEST(StoppedShare, TheChooserNeverWaitsOnTheShare) {
    StoppedShare fixture;
    if (!fixture.share) GTEST_SKIP() << fixture.whyNot;
    FolderBrowser browser;
    browser.open(fixture.scope);
    ASSERT_TRUE(waitUntil([&] { return browser.state() != FolderBrowser::State::reading; }));
    EXPECT_EQ(browser.subfolders(), (std::vector<std::string>{"share", "sibling"}));

    browser.open(fixture.mountPoint);
    EXPECT_EQ(browser.state(), FolderBrowser::State::reading);
    browser.open(fixture.sibling);
    ASSERT_TRUE(waitUntil([&] { return browser.state() == FolderBrowser::State::listed; }));
    EXPECT_EQ(browser.folder(), fixture.sibling);

    // Choosing the share takes its path as written.
    std::optional<std::optional<std::string>> chosen;
    browser.choose(fixture.mountPoint, [&](std::optional<std::string> folder) { chosen = std::move(folder); });
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, fixture.mountPoint);

    // A browser with a reader stuck on the share goes without waiting for it.
    {
        FolderBrowser stuck;
        stuck.open(fixture.mountPoint);
    }

    fixture.share->thawServer();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.folder(), fixture.sibling);
}

// The window's own checks of a chosen or remembered folder ask nothing of a network mount.
TEST(StoppedShare, TheScopeChecksDoNotAskTheShare) {
    StoppedShare fixture;
    if (!fixture.share) GTEST_SKIP() << fixture.whyNot;
    std::optional<std::string> problem = "not asked";
    EXPECT_TRUE(fixture.returnsWhileStopped([&] { problem = scopeProblem(fixture.mountPoint + "/inner"); }));
    EXPECT_EQ(problem, std::nullopt);
    bool granted = false;
    FileSystemScopeAccess access;
    EXPECT_TRUE(fixture.returnsWhileStopped([&] { granted = access.start(fixture.mountPoint); }));
    EXPECT_TRUE(granted);
    EXPECT_TRUE(fixture.returnsWhileStopped([&] { (void)BookmarkRecord::create(fixture.mountPoint); }));
}

} // namespace
} // namespace quorvane::app
