/*
 * Runs the startup task through whole launches and checks what it installs, stores and presents.
 * In most tests a real UpdateChecker fetches a manifest from a loopback server over HTTP, while a
 * fake installer records the versions it is given and lets the test set the phases. Launches made
 * from one fixture share its settings store, which is how a marker written before an install
 * reaches the launch that follows. The last test instead uses a recent check and a held scan to
 * observe the order of the task's steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/workspace/startup_task.h"
#include "app/services/update_checker.h"
#include "app_core_fixture.h"
#include "engine/net/http_client.h"
#include "engine/support/json.h"
#include "fake_scan_runner.h"
#include "fake_update_installer.h"
#include "support/loopback_http_server.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

// 2025-01-12T10:00:00Z
constexpr double kStartupNow = 1736676000;

// The highlights are always present here; a count of 0 gives an empty list. The version also goes
// into both URLs, so a test can tell from them which release it got back.
UpdateManifest::Release startupRelease(const std::string& version, bool signedRelease = true,
                                       std::size_t highlights = 2) {
    UpdateManifest::Release release;
    release.version = version;
    // One hour before the fixed clock, so the release date is never in the future for the checker.
    release.releasedAt = Timestamp{kStartupNow - 3600};
    release.downloadURL = "https://downloads.example.org/Quorvane-" + version + ".zip";
    release.releaseNotesURL = "https://quorvane.example/notes/" + version;
    if (signedRelease) {
        release.signature = "c2lnbmF0dXJl";
        release.sha256 = std::string(64, 'a');
    }
    release.highlights.emplace();
    for (std::size_t i = 0; i < highlights; ++i) {
        release.highlights->push_back({"Neu " + std::to_string(i), "Detail " + std::to_string(i), std::nullopt});
    }
    return release;
}

// One launch: a view model, a checker on the loopback feed over the shared settings, a fake installer
// and the task; what the task presents is recorded.
struct StartupLaunch {
    // Members are destroyed in reverse order, so the task goes before the installer, the checker
    // and the model it was given. Moving the task up would break this, and its initializer also
    // needs the finished model.
    std::unique_ptr<WorkspaceViewModel> model;
    UpdateChecker checker;
    test::FakeUpdateInstaller installer;
    StartupTask task;
    std::vector<UpdateManifest::Release> presented;

    // The running version is an argument, so one fixture can play the launch before an update and
    // the one after it. The clock is fixed, which keeps the checker independent of the real date.
    StartupLaunch(const test::WorkspaceFixture& fixture, const std::string& feed, const std::string& running)
        : model(fixture.make()), checker(feed, std::make_shared<CurlHttpClient>(), fixture.settings, running,
                                         [] { return Timestamp{kStartupNow}; }),
          task(*model) {
        // The services must be set before runOnce. The callback captures this, so the launch has
        // to stay at one address; the fixture therefore creates it on the heap.
        task.setUpdateServices({&checker, &installer, fixture.settings,
                                [this](const UpdateManifest::Release& release) { presented.push_back(release); }});
    }

    // The feed answers asynchronously, so the task is started and then waited for. Callers assert
    // the result, because their checks mean nothing if the task has not finished.
    bool run() {
        task.runOnce();
        return test::waitUntil([this] { return task.isFinished(); });
    }
};

struct StartupFixture {
    test::WorkspaceFixture fixture;
    UpdateManifest::Release served = startupRelease("1.5");
    // The handler reads the served release at each request, so assigning a new one changes the
    // next answer without a new server. The release is declared first and so outlives the server.
    LoopbackHttpServer server{[this](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.body = dumpCompact(UpdateManifest{served}.toJson());
        return reply;
    }};

    std::unique_ptr<StartupLaunch> launch(const std::string& running) {
        return std::make_unique<StartupLaunch>(fixture, server.baseURL(), running);
    }
    MemorySettingsStore& settings() { return *fixture.settings; }
};

// An install needs both the setting and a signature. The check itself needs neither: every case
// makes one request and ends with the update known to the checker.
TEST(UpdateStartup, InstallsOnlyWithAutomaticUpdatesOnAndASignedRelease) {
    struct Case {
        const char* name;
        std::optional<bool> automatic;
        bool signedRelease;
        bool installs;
    };
    const std::vector<Case> cases{
        {"automatic absent", std::nullopt, true, false},
        {"automatic off", false, true, false},
        {"unsigned", true, false, false},
        {"automatic and signed", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        // Leaving the key unwritten is a case of its own: a missing setting must count as off.
        if (c.automatic) f.settings().setFlag("update.automatic", *c.automatic);
        f.served = startupRelease("1.5", c.signedRelease);
        auto launch = f.launch("1.4");
        ASSERT_TRUE(launch->run());
        EXPECT_EQ(f.server.requests().size(), 1u);
        ASSERT_TRUE(launch->checker.availableUpdate());
        EXPECT_EQ(launch->installer.installed,
                  c.installs ? std::vector<std::string>{"1.5"} : std::vector<std::string>{});
        // Both keys must exist exactly when an install was started. A marker without an install
        // would announce an update that never took place.
        EXPECT_EQ(f.settings().text("update.pendingWhatsNew").has_value(), c.installs);
        EXPECT_EQ(f.settings().text("update.pendingWhatsNewRelease").has_value(), c.installs);
        // Written in every case, whether or not anything was installed.
        EXPECT_EQ(f.settings().text("update.lastLaunchedVersion"), "1.4");
        EXPECT_TRUE(launch->presented.empty());
    }
}

TEST(UpdateStartup, StoresTheMarkerBeforeInstallingWaitsForTheAttemptAndShowsTheSheetAfterTheRelaunch) {
    StartupFixture f;
    f.settings().setFlag("update.automatic", true);
    // The user dismissed this version earlier: it is installed all the same.
    f.settings().setText("update.lastSeenVersion", "1.5");
    auto first = f.launch("1.4");
    // Copied from inside the install callback, because reading the settings after the wait could
    // not show whether the marker was stored before or after the install began.
    std::optional<std::string> markerAtInstall;
    std::optional<std::string> releaseAtInstall;
    first->installer.onInstall = [&](const UpdateManifest::Release&) {
        markerAtInstall = f.settings().text("update.pendingWhatsNew");
        releaseAtInstall = f.settings().text("update.pendingWhatsNewRelease");
        // Puts the attempt into a working phase before the callback returns, so the task has
        // something to wait for.
        first->installer.setPhase(UpdatePhase::downloading(0));
    };
    // Does not use run(), which waits for the task to finish: here it cannot finish until the test
    // moves the phase on by hand.
    first->task.runOnce();
    ASSERT_TRUE(test::waitUntil([&] { return !first->installer.installed.empty(); }));
    EXPECT_EQ(markerAtInstall, "1.5");
    ASSERT_TRUE(releaseAtInstall);
    // The stored text is a complete release, so the next launch can show its two highlights from
    // the settings alone.
    EXPECT_EQ(UpdateManifest::Release::fromJson(parseJson(*releaseAtInstall)).highlights->size(), 2u);
    // The task waits while the attempt works.
    first->installer.setPhase(UpdatePhase::verifying());
    first->installer.setPhase(UpdatePhase::installing());
    EXPECT_FALSE(first->task.isFinished());
    first->installer.setPhase(UpdatePhase::finished());
    // Checked without waiting: the task must finish as soon as the installer reports the finished
    // phase.
    EXPECT_TRUE(first->task.isFinished());
    // Step 5 in the same launch: 1.4 still runs, nothing is shown and the marker stays.
    EXPECT_TRUE(first->presented.empty());
    EXPECT_EQ(f.settings().text("update.pendingWhatsNew"), "1.5");
    // Ends the first launch. The settings belong to the fixture and survive, marker included.
    first.reset();

    // The relaunch into 1.5 shows 1.5's highlights once; both keys go.
    f.served = startupRelease("1.5");
    auto second = f.launch("1.5");
    ASSERT_TRUE(second->run());
    ASSERT_EQ(second->presented.size(), 1u);
    EXPECT_EQ(second->presented[0].version, "1.5");
    EXPECT_EQ(second->presented[0].highlights->size(), 2u);
    EXPECT_EQ(second->presented[0].releaseNotesURL, "https://quorvane.example/notes/1.5");
    // With both keys gone, the third launch on 1.5 has nothing left to present.
    EXPECT_FALSE(f.settings().text("update.pendingWhatsNew"));
    EXPECT_FALSE(f.settings().text("update.pendingWhatsNewRelease"));
    // Automatic updates are still on, but the feed offers the version already running, so nothing
    // is installed.
    EXPECT_TRUE(second->installer.installed.empty());

    auto third = f.launch("1.5");
    ASSERT_TRUE(third->run());
    EXPECT_TRUE(third->presented.empty());
}

// The marker names the running version in each case, yet the stored release cannot be shown.
// Nothing may be presented, and both keys must still be removed, so the attempt is not repeated at
// every launch.
TEST(UpdateStartup, AReleaseWithoutHighlightsOrAnotherVersionIsNotPresented) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases{
        {"no highlights", dumpCompact(startupRelease("1.5", true, 0).toJson())},
        {"another version", dumpCompact(startupRelease("1.6").toJson())},
        {"unreadable", "{not json"},
        {"absent", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        // Together with the marker this stands for a relaunch from 1.4 into 1.5. Automatic updates
        // stay unset, so this launch cannot write a marker of its own.
        f.settings().setText("update.lastLaunchedVersion", "1.4");
        f.settings().setText("update.pendingWhatsNew", "1.5");
        if (c.stored) f.settings().setText("update.pendingWhatsNewRelease", *c.stored);
        auto launch = f.launch("1.5");
        ASSERT_TRUE(launch->run());
        EXPECT_TRUE(launch->presented.empty());
        EXPECT_FALSE(f.settings().text("update.pendingWhatsNew"));
        EXPECT_FALSE(f.settings().text("update.pendingWhatsNewRelease"));
    }
}

TEST(UpdateStartup, TheScanRootScanStartsBeforeTheCheck) {
    test::ScanRunFixture scans;
    const std::string root = scans.base.tree.path("scope");
    std::filesystem::create_directories(root);
    scans.arguments = std::vector<std::string>{"quorvane", "--scan-root", root};
    auto model = scans.make();
    // A check made within the day finishes at once, inside the task's step 3.
    scans.settings().setText("update.lastCheck", "2025-01-12T09:00:00Z");
    // Has no HTTP client, because the last check lies one hour before the fixed clock and no
    // request is due.
    UpdateChecker checker("https://feed.invalid/", nullptr, scans.base.settings, std::string("1.4"),
                          [] { return Timestamp{kStartupNow}; });
    test::FakeUpdateInstaller installer;
    StartupTask task(*model);
    task.setUpdateServices({&checker, &installer, scans.base.settings, {}});
    // Stays empty if the signal never arrives, which keeps that case apart from a check that
    // finished while no scan was running.
    std::optional<bool> scanningAtCheck;
    QObject::connect(&checker, &UpdateChecker::checkFinished, &checker,
                     [&] { scanningAtCheck = model->scanSession().isScanning(); });
    task.runOnce();
    EXPECT_EQ(scanningAtCheck, true);
    // No wait is needed here: the task finishes within runOnce although the scan is still running,
    // so it does not wait for the scan to end.
    EXPECT_TRUE(task.isFinished());
    // Lets the held scan end and waits for it, so the model is not destroyed in the middle of a
    // scan.
    scans.runner->releaseAll();
    EXPECT_TRUE(test::waitUntil([&] { return !model->scanSession().isScanning(); }));
}

} // namespace
} // namespace quorvane::app
