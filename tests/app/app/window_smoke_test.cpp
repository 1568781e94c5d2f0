#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/app/quorvane_shell.h"
#include "app/design/app_theme.h"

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

} // namespace
} // namespace quorvane::app
