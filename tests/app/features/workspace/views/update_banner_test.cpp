/*
 * Drives the workspace's update banner through fake collaborators and checks what the user would
 * see and what each click triggers. A release set on the checker makes the banner appear, phases
 * set on the fake installer change its buttons, progress bar and text, and mouse clicks are traced
 * to the settings store, installer, desktop or a signal. A last test grabs the rendered pixels and
 * compares them with blended colours. Each test builds its own fixture, so no dismissal or
 * recorded call carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/design/app_theme.h"
#include "app/features/workspace/views/memory_warning_banner.h"
#include "app/features/workspace/views/update_banner.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/settings_store.h"
#include "app/services/update_checker.h"
#include "fake_update_installer.h"
#include "pixel_probe.h"
#include "recording_desktop.h"

namespace quorvane::app {
namespace {

using Action = UpdateBannerControl::Action;

// Signature and checksum are set together or not at all. With them the banner offers installNow,
// without them openDownload. The version also goes into the URL, so "1.6" gives a name ending in
// Quorvane-1.6.zip, which a test compares literally.
UpdateManifest::Release updateBannerRelease(const std::string& version, bool signedRelease = true) {
    UpdateManifest::Release release;
    release.version = version;
    release.releasedAt = Timestamp{1736683200};
    release.downloadURL = "https://downloads.example.org/Quorvane-" + version + ".zip";
    if (signedRelease) {
        release.signature = "c2lnbmF0dXJl";
        release.sha256 = std::string(64, 'a');
    }
    release.highlights = std::vector<UpdateManifest::Highlight>{{"Schneller", "Scans laufen schneller.", "bolt.fill"},
                                                                {"Leiser", "Weniger Meldungen.", std::nullopt},
                                                                {"Klarer", "Neue Farben.", std::nullopt}};
    return release;
}

// A checker without a feed, a fake installer and a recording desktop, with the banner on a host
// painted in the window's background.
struct UpdateBannerFixture {
    // Declaration order matters: the checker is built from the settings, and the banner from the
    // checker, installer, desktop and host. Destruction runs in reverse, so the host goes while
    // the objects the banner was given still exist.
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    UpdateChecker checker{"https://feed.invalid/", nullptr, settings, std::string("1.4")};
    test::FakeUpdateInstaller installer;
    test::RecordingDesktop desktop;
    QWidget host;
    // Owned by the host as its Qt parent, hence the raw pointer and no delete.
    UpdateBanner* banner = new UpdateBanner(checker, installer, &desktop, &host);

    UpdateBannerFixture() {
        host.resize(1280, 80);
        banner->setGeometry(0, 0, 1280, banner->heightForWidth(1280));
        // The host has no layout, so nothing else resizes the banner when its content needs
        // another height. Without this, geometry checks would see the height from construction.
        QObject::connect(banner, &UpdateBanner::layoutChanged, banner,
                         [this] { banner->setGeometry(0, 0, 1280, banner->heightForWidth(1280)); });
    }

    // Keeps the order of buttons(), so comparisons check the sequence as well as the set of
    // buttons.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto* made : banner->buttons()) result.push_back(made->text().toStdString());
        return result;
    }
};

TEST(UpdateBanner, ShownForAnOfferUntilLaterAndStaysHiddenForThatVersion) {
    UpdateBannerFixture fixture;
    // The host is never shown, so isVisible() would be false throughout; isVisibleTo() asks
    // whether the banner would appear if the host did.
    EXPECT_FALSE(fixture.banner->isVisibleTo(&fixture.host));
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.5"));
    EXPECT_TRUE(fixture.banner->isVisibleTo(&fixture.host));
    EXPECT_EQ(fixture.titles(), (std::vector<std::string>{"Was ist neu", "Jetzt aktualisieren", "Später"}));

    QTest::mouseClick(fixture.banner->button(Action::later), Qt::LeftButton);
    EXPECT_FALSE(fixture.banner->isVisibleTo(&fixture.host));
    EXPECT_EQ(fixture.settings->text("update.lastSeenVersion"), "1.5");
    // Offering 1.5 again matches the stored version and stays hidden, while 1.6 differs from it
    // and brings the banner back.
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.5"));
    EXPECT_FALSE(fixture.banner->isVisibleTo(&fixture.host));
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.6"));
    EXPECT_TRUE(fixture.banner->isVisibleTo(&fixture.host));
}

TEST(UpdateBanner, FollowsTheInstallersPhases) {
    UpdateBannerFixture fixture;
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.5"));
    QProgressBar* bar = fixture.banner->progressBar();

    // 0.999 pins down truncation: the text must read 99 %, where rounding would already claim 100
    // % before the download is complete.
    fixture.installer.setPhase(UpdatePhase::downloading(0.999));
    EXPECT_TRUE(fixture.titles().empty());
    EXPECT_TRUE(bar->isVisibleTo(fixture.banner));
    EXPECT_EQ(bar->width(), 120);
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(fixture.banner->statusLine().toStdString(), "Wird geladen … 99 %");

    // Neither phase has a measurable fraction. A QProgressBar whose minimum and maximum are both 0
    // shows a busy indicator, hence the check on the maximum.
    for (const UpdatePhase& phase : {UpdatePhase::verifying(), UpdatePhase::installing()}) {
        fixture.installer.setPhase(phase);
        EXPECT_TRUE(fixture.titles().empty());
        EXPECT_TRUE(bar->isVisibleTo(fixture.banner));
        EXPECT_EQ(bar->maximum(), 0) << "indeterminate";
    }

    fixture.installer.setPhase(UpdatePhase::readyForManualInstall("/tmp/Quorvane-1.5"));
    EXPECT_FALSE(bar->isVisibleTo(fixture.banner));
    // Asserted rather than expected because the next lines index the first button.
    ASSERT_EQ(fixture.banner->buttons().size(), 1u);
    EXPECT_EQ(fixture.banner->buttons()[0]->tint(), AppTheme::teal());
    QTest::mouseClick(fixture.banner->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(fixture.installer.reveals, 1);

    // Long enough to overflow the two lines allowed for a failure, so the second must end in an
    // ellipsis (U+2026).
    fixture.installer.setPhase(UpdatePhase::failed(
        "Die Prüfsumme des Downloads stimmt nicht. Die Datei wurde verworfen. Bitte später erneut versuchen oder den "
        "Download von Hand öffnen und die Datei selbst prüfen, bevor sie installiert wird."));
    EXPECT_EQ(fixture.titles(), std::vector<std::string>{"Download öffnen"});
    EXPECT_EQ(fixture.banner->failureLines().size(), 2u);
    EXPECT_TRUE(fixture.banner->failureLines().back().endsWith(QChar(0x2026)));
    EXPECT_TRUE(fixture.banner->isVisibleTo(&fixture.host)) << "no dismiss while failed";

    // The checker still holds 1.5, so leaving the failed phase brings back the three buttons of
    // the original offer.
    fixture.installer.setPhase(UpdatePhase::finished());
    EXPECT_EQ(fixture.titles(), (std::vector<std::string>{"Was ist neu", "Jetzt aktualisieren", "Später"}));
    EXPECT_FALSE(bar->isVisibleTo(fixture.banner));
}

TEST(UpdateBanner, ActionsReachTheInstallerTheDesktopAndTheWindow) {
    UpdateBannerFixture fixture;
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.5"));
    QSignalSpy whatsNew(fixture.banner, &UpdateBanner::whatsNewRequested);
    QTest::mouseClick(fixture.banner->button(Action::whatsNew), Qt::LeftButton);
    EXPECT_EQ(whatsNew.count(), 1);
    QTest::mouseClick(fixture.banner->button(Action::installNow), Qt::LeftButton);
    EXPECT_EQ(fixture.installer.installed, std::vector<std::string>{"1.5"});

    // Unsigned: the prominent button opens the download page, and only an http(s) one.
    fixture.checker.setAvailableUpdate(updateBannerRelease("1.6", false));
    auto* download = fixture.banner->button(Action::openDownload);
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isProminent());
    EXPECT_EQ(fixture.banner->button(Action::installNow), nullptr);
    QTest::mouseClick(download, Qt::LeftButton);
    // The recording desktop logs the kind of call and its target as one string, so this checks
    // both.
    EXPECT_EQ(fixture.desktop.calls, std::vector<std::string>{"web https://downloads.example.org/Quorvane-1.6.zip"});

    auto unsafe = updateBannerRelease("1.7", false);
    // The button is still present for a file: URL, but clicking it must not reach the desktop: the
    // count stays at 1, from the 1.6 click above.
    unsafe.downloadURL = "file:///etc/passwd";
    fixture.checker.setAvailableUpdate(unsafe);
    QTest::mouseClick(fixture.banner->button(Action::openDownload), Qt::LeftButton);
    EXPECT_EQ(fixture.desktop.calls.size(), 1u);
}

TEST(UpdateBanner, IndigoFillAndBottomRuleInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        UpdateBannerFixture fixture;
        applyColorScheme(&fixture.host, scheme);
        QPalette palette = fixture.host.palette();
        // The host has to paint the workspace background itself, since the expected colours below
        // are blended over exactly that ground.
        palette.setColor(QPalette::Window, WorkspaceView::backgroundColor(scheme));
        fixture.host.setPalette(palette);
        fixture.host.setAutoFillBackground(true);
        fixture.checker.setAvailableUpdate(updateBannerRelease("1.5"));
        const int height = fixture.banner->height();
        EXPECT_GE(height, 22 + 16);
        const QImage image = fixture.host.grab().toImage();
        const double dpr = image.devicePixelRatio();
        // Takes logical coordinates, while the grabbed image is in device pixels. At a ratio of 2,
        // (4, 3) reads pixel (8, 6).
        auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        const QColor ground = WorkspaceView::backgroundColor(scheme);
        EXPECT_TRUE(test::near(at(4, 3), test::over(UpdateBanner::fillColor(), ground)))
            << at(4, 3).name().toStdString();
        // The rule lies on top of the fill, so the expected colour is blended twice: fill over
        // ground, then rule over that. It is sampled in the banner's last logical row, height - 1.
        const QColor rule = test::over(UpdateBanner::ruleColor(), test::over(UpdateBanner::fillColor(), ground));
        EXPECT_TRUE(test::near(at(4, height - 1), rule)) << at(4, height - 1).name().toStdString();
    }
}

} // namespace
} // namespace quorvane::app
