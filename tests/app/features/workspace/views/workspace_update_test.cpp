/*
 * Drives a whole WorkspaceView through its update offer: the banner in the top slot, the sheet
 * listing a release's highlights, and the same sheet opening by itself at start-up after an
 * update. Releases are built in memory and handed straight to the update checker, while a fake
 * installer records what it is told to install. Two tests share a fixture that builds and shows
 * the window. The third builds its own, because its stored settings must be in place before the
 * window starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include "app/app/standard_features.h"
#include "app/core/launch_mode.h"
#include "app/features/sheets/views/whats_new_sheet.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/memory_warning_banner.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/features/workspace/views/update_banner.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/update_checker.h"
#include "app_core_fixture.h"
#include "engine/support/json.h"
#include "fake_update_installer.h"

namespace quorvane::app {
namespace {

using Action = UpdateBannerControl::Action;

// Highlight titles carry the version and an index from 0, so a sheet's labels tell which release
// it shows: ("1.6", 2) gives "1.6 Neuerung 0" and "1.6 Neuerung 1". A count of 0 gives an empty
// list, not an absent one.
UpdateManifest::Release windowRelease(const std::string& version, std::size_t highlights) {
    UpdateManifest::Release release;
    release.version = version;
    release.releasedAt = Timestamp{1736683200};
    release.downloadURL = "https://downloads.example.org/Quorvane-" + version + ".zip";
    release.signature = "c2lnbmF0dXJl";
    release.sha256 = std::string(64, 'a');
    release.highlights.emplace();
    for (std::size_t i = 0; i < highlights; ++i) {
        release.highlights->push_back({version + " Neuerung " + std::to_string(i), "Detail", std::nullopt});
    }
    return release;
}

// The window over test services without a feed, with a fake installer.
struct UpdateWindowFixture {
    test::WorkspaceFixture services;
    test::FakeUpdateInstaller* installer = nullptr;
    std::unique_ptr<WorkspaceView> view;

    UpdateWindowFixture() {
        auto record = services.services();
        // The window owns the installer; the fixture keeps a raw pointer to read its record, valid
        // only while that installer lives. The lambda captures this, so the fixture must stay
        // where it was built.
        record.makeUpdateInstaller = [this]() -> std::unique_ptr<AbstractUpdateInstaller> {
            auto made = std::make_unique<test::FakeUpdateInstaller>();
            installer = made.get();
            return made;
        };
        view = std::make_unique<WorkspaceView>(record, standardWorkspaceFeatures());
        view->setAnimationsEnabled(false);
        view->resize(1280, 800);
        view->show();
    }

    // Returns an empty list both when no sheet is open and when the open one has no highlight
    // labels, so a test that cares checks currentSheet() first.
    std::vector<std::string> sheetTitles() const {
        std::vector<std::string> titles;
        QDialog* sheet = view->sheetRouter().currentSheet();
        if (!sheet) return titles;
        for (const QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("whatsNewTitle"))) {
            titles.push_back(label->text().toStdString());
        }
        return titles;
    }
};

TEST(WorkspaceUpdate, TheBannerTakesTheTopSlotWhileAReleaseIsOffered) {
    UpdateWindowFixture f;
    ASSERT_NE(f.installer, nullptr);
    EXPECT_EQ(&f.view->updateInstaller(), f.installer);
    EXPECT_EQ(f.view->frame().updateBanner.height(), 0);
    EXPECT_EQ(f.view->headerBar()->y(), 0);

    f.view->updateChecker().setAvailableUpdate(windowRelease("1.5", 3));
    UpdateBanner* banner = f.view->updateBanner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner->width(), 1280);
    EXPECT_GT(banner->height(), 30);
    // The banner pushes the header down by exactly its own height instead of covering it.
    EXPECT_EQ(f.view->headerBar()->y(), banner->height());

    QTest::mouseClick(banner->button(Action::installNow), Qt::LeftButton);
    EXPECT_EQ(f.installer->installed, std::vector<std::string>{"1.5"});

    QTest::mouseClick(banner->button(Action::later), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(f.view->headerBar()->y(), 0);
}

TEST(WorkspaceUpdate, WhatsNewShowsTheWindowsReleaseBeforeTheOfferedOne) {
    UpdateWindowFixture f;
    f.view->updateChecker().setAvailableUpdate(windowRelease("1.6", 2));
    QTest::mouseClick(f.view->updateBanner()->button(Action::whatsNew), Qt::LeftButton);
    ASSERT_TRUE(f.view->sheetRouter().currentSheet());
    EXPECT_EQ(f.sheetTitles(), (std::vector<std::string>{"1.6 Neuerung 0", "1.6 Neuerung 1"}));
    f.view->sheetRouter().currentSheet()->reject();
    EXPECT_FALSE(f.view->sheetRouter().showsWhatsNew());

    // The checker still offers 1.6 here, so the single 1.5 title proves that the window's own
    // release wins over the offered one.
    f.view->setWhatsNewRelease(windowRelease("1.5", 1));
    QTest::mouseClick(f.view->updateBanner()->button(Action::whatsNew), Qt::LeftButton);
    EXPECT_EQ(f.sheetTitles(), std::vector<std::string>{"1.5 Neuerung 0"});
    f.view->sheetRouter().currentSheet()->reject();
    // Closing the sheet keeps the window's release.
    ASSERT_TRUE(f.view->whatsNewRelease());
    EXPECT_EQ(f.view->whatsNewRelease()->version, "1.5");
}

TEST(WorkspaceUpdate, TheFirstLaunchAfterAnAutomaticUpdateOpensTheSheet) {
    test::WorkspaceFixture services;
    const UpdateManifest::Release installed = windowRelease(applicationVersion(), 2);
    // An older last version, a pending version equal to the running one and that release as JSON
    // together stand for the first launch after an update.
    services.settings->setText("update.lastLaunchedVersion", "0.0.1");
    services.settings->setText("update.pendingWhatsNew", installed.version);
    services.settings->setText("update.pendingWhatsNewRelease", dumpCompact(installed.toJson()));
    auto record = services.services();
    record.makeUpdateInstaller = [] { return std::make_unique<test::FakeUpdateInstaller>(); };
    WorkspaceView view(record, standardWorkspaceFeatures());
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.startupTask().isFinished(); }));
    ASSERT_TRUE(view.sheetRouter().currentSheet());
    EXPECT_EQ(view.sheetRouter().currentKind(), SheetContent::whatsNew);
    ASSERT_TRUE(view.whatsNewRelease());
    EXPECT_EQ(view.whatsNewRelease()->version, installed.version);
    // The key must be gone once the sheet is open, so that the next start finds nothing pending.
    EXPECT_FALSE(services.settings->text("update.pendingWhatsNew"));
}

} // namespace
} // namespace quorvane::app
