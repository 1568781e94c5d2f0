#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/app/main_window.h"
#include "app/app/quorvane_shell.h"
#include "app/app/standard_features.h"
#include "app/design/app_theme.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {
namespace {

// Real windows on whatever platform runs the tests; .ci/run runs this under Xvfb with xcb too.
TEST(WindowSmoke, BothWindowsShowInTheStoredSchemeAndClosingTheMainWindowEndsTheLoop) {
    const auto settings = std::make_shared<MemorySettingsStore>();
    settings->setText(kAppearanceModeKey, "dark");
    QuorvaneShell shell(settings, false);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.mainWindow()));
    shell.openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.settingsWindow()));

    const QColor darkWindow = AppTheme::applicationPalette(ColorScheme::dark).color(QPalette::Window);
    const QImage frame = shell.mainWindow().grab().toImage();
    EXPECT_GE(frame.width(), 1100);
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), darkWindow);
    EXPECT_EQ(shell.settingsWindow()->grab().toImage().pixelColor(10, 10), darkWindow);

    settings->setText(kAppearanceModeKey, "light");
    const QColor lightWindow = AppTheme::applicationPalette(ColorScheme::light).color(QPalette::Window);
    EXPECT_EQ(shell.settingsWindow()->grab().toImage().pixelColor(10, 10), lightWindow);

    QSignalSpy quit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, &shell.mainWindow(), &QWidget::close);
    // The loop returns only because closing the main window quits it.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(shell.mainWindow().isVisible());
    EXPECT_FALSE(shell.settingsWindow()->isVisible());
}

// The folder-diff sheet over the smallest main window, as the screen shows it (on Xvfb with xcb in
// CI): the sheet's pixels are its own, and no outline of the window's cards runs along its edges
// just outside it, where it would read as seen through the sheet.
TEST(WindowSmoke, TheFolderDiffSheetCoversTheCardsOutlinesAtTheSmallestWindow) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        test::WorkspaceFixture fixture;
        fixture.settings->setText(kAppearanceModeKey, scheme);
        QuorvaneShell shell(fixture.settings, false);
        auto* workspace = new WorkspaceView(fixture.services(), standardWorkspaceFeatures());
        shell.setWorkspace(workspace);
        WorkspaceViewModel& model = workspace->viewModel();
        model.scanSession().setSnapshot(ScanSnapshot::preview());
        FolderDiffResult diff;
        diff.leftRoot = "/srv/Alt";
        diff.rightRoot = "/srv/Neu";
        FolderDiffEntry entry;
        entry.relativePath = "a.txt";
        entry.status = FolderDiffEntry::Status::modified;
        diff.entries = {entry};
        model.comparisonSession().setFolderDiff(diff);
        shell.show();
        QMainWindow& window = shell.mainWindow();
        window.resize(window.minimumSize());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model.comparisonSession().setIsFolderDiffPresented(true);
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        const QImage screen = window.screen()->grabWindow(0).toImage();
        if (screen.isNull()) GTEST_SKIP() << "this platform grabs no screen";
        const qreal ratio = screen.devicePixelRatio();
        const QRect area = sheet->geometry();
        const auto pixel = [&](int x, int y) { return screen.pixelColor(int(x * ratio), int(y * ratio)); };
        // The sheet's own pixels: what it draws, nothing from behind it.
        const QImage own = sheet->grab().toImage();
        for (int y = 10; y < area.height() - 10; y += 37) {
            for (int x = 10; x < area.width() - 10; x += 41) {
                ASSERT_EQ(pixel(area.left() + x, area.top() + y),
                          own.pixelColor(int(x * own.devicePixelRatio()), int(y * own.devicePixelRatio())))
                    << x << "," << y;
            }
        }
        // Beside its left and right edges, over the height of the cards, the ground shows no line.
        const QRect inWindow = window.geometry();
        for (int y = area.top() + 80; y < std::min(area.bottom(), inWindow.bottom() - 30); y += 3) {
            for (const int edge : {area.left() - 1, area.right() + 1}) {
                const int step = edge < area.left() ? -1 : 1;
                if (edge + 6 * step < inWindow.left() || edge + 6 * step > inWindow.right()) continue;
                int lightest = 0;
                int darkest = 255;
                for (int i = 0; i < 6; ++i) {
                    const int level = pixel(edge + i * step, y).lightness();
                    lightest = std::max(lightest, level);
                    darkest = std::min(darkest, level);
                }
                EXPECT_LE(lightest - darkest, 6) << "a line beside the sheet's edge at " << edge << "," << y;
            }
        }
        sheet->reject();
    }
}

} // namespace
} // namespace quorvane::app
