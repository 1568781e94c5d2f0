/*
 * Builds the application shell inside the test process on a settings store held in memory, and
 * checks what stored values do to its windows: colour scheme, size and saved frame. ShellFixture
 * keeps the store apart from the shell, so a test can write values before open() and call open()
 * again to act out a later launch. The remaining tests cover the menu, the content slot and the
 * texts of Qt's own buttons.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

#include "app/app/quorvane_shell.h"
#include "app/design/app_theme.h"

namespace quorvane::app {
namespace {

// Looks one level deep, at the entries directly inside each top-level menu, and compares the whole
// text, so a mnemonic "&" or other dots would make it miss. Gives null when nothing matches.
QAction* menuAction(MainWindow& window, const QString& text) {
    for (QAction* top : window.menuBar()->actions()) {
        if (!top->menu()) continue;
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text) return action;
        }
    }
    return nullptr;
}

struct ShellFixture {
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::unique_ptr<QuorvaneShell> shell;

    // A second call replaces the shell, so references and window pointers taken from the first are
    // dead afterwards. The new shell is built before the old one is destroyed; what is to be found
    // by a later launch must already be in the store.
    QuorvaneShell& open() {
        shell = std::make_unique<QuorvaneShell>(settings, false);
        shell->show();
        shell->openSettings();
        QApplication::processEvents();
        return *shell;
    }
};

TEST(QuorvaneShell, StoredAppearanceDecidesBothWindowsWhateverTheDesktopSays) {
    struct Case {
        // Without a value the key is not written at all, which is a different case from a stored
        // text.
        std::optional<std::string> stored;
        ColorScheme desktopDark;
        ColorScheme desktopLight;
    };
    // "dark" and "light" hold against the desktop, so both columns agree. The other rows follow
    // the desktop; "Dark" is among them because the stored word is matched with its exact case.
    const std::vector<Case> cases{
        {"dark", ColorScheme::dark, ColorScheme::dark},    {"light", ColorScheme::light, ColorScheme::light},
        {"system", ColorScheme::dark, ColorScheme::light}, {"", ColorScheme::dark, ColorScheme::light},
        {"Dark", ColorScheme::dark, ColorScheme::light},   {std::nullopt, ColorScheme::dark, ColorScheme::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<absent>"));
        ShellFixture f;
        if (c.stored) f.settings->setText(kAppearanceModeKey, *c.stored);
        QuorvaneShell& shell = f.open();
        // The same open windows are told first 1 and then 2. In the rows that follow the desktop
        // they must turn dark and then light, which also shows that a change reaches windows
        // already on screen.
        shell.appearance().setDesktopColorScheme(1u);
        EXPECT_EQ(colorSchemeOf(&shell.mainWindow()), c.desktopDark);
        EXPECT_EQ(colorSchemeOf(shell.settingsWindow()), c.desktopDark);
        shell.appearance().setDesktopColorScheme(2u);
        EXPECT_EQ(colorSchemeOf(&shell.mainWindow()), c.desktopLight);
        EXPECT_EQ(colorSchemeOf(shell.settingsWindow()), c.desktopLight);
    }
}

TEST(QuorvaneShell, AWriteOfTheAppearanceRestylesBothOpenWindowsAtOnce) {
    ShellFixture f;
    f.settings->setText(kAppearanceModeKey, "light");
    QuorvaneShell& shell = f.open();
    SettingsWindow* settingsWindow = shell.settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    QWidget* content = shell.mainWindow().content();
    EXPECT_EQ(colorSchemeOf(content), ColorScheme::light);

    f.settings->setText(kAppearanceModeKey, "dark");
    // No event loop turn in between: the change is applied when the value is written.
    EXPECT_EQ(colorSchemeOf(content), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(settingsWindow->content()), ColorScheme::dark);
    const QColor darkWindow = AppTheme::applicationPalette(ColorScheme::dark).color(QPalette::Window);
    EXPECT_EQ(shell.mainWindow().palette().color(QPalette::Window), darkWindow);
    EXPECT_EQ(settingsWindow->palette().color(QPalette::Window), darkWindow);
    // Palettes alone would not prove that the window paints with them, so one pixel is read as
    // well. The middle is taken from the image's own size and so holds at any pixel ratio.
    const QImage frame = shell.mainWindow().grab().toImage();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), darkWindow);

    f.settings->setText(kAppearanceModeKey, "light");
    EXPECT_EQ(colorSchemeOf(content), ColorScheme::light);
    EXPECT_EQ(colorSchemeOf(settingsWindow), ColorScheme::light);
}

TEST(QuorvaneShell, MainWindowOpensAtItsDefaultSizeAndKeepsItsMinimum) {
    ShellFixture f;
    QuorvaneShell& shell = f.open();
    MainWindow& window = shell.mainWindow();
    EXPECT_EQ(window.objectName(), QStringLiteral("workspace"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane"));
    // The size is measured at the central widget, because the menu bar takes its height from the
    // window and not from the content.
    EXPECT_EQ(window.centralWidget()->size(), QSize(1440, 940));

    window.resize(600, 400);
    QApplication::processEvents();
    EXPECT_GE(window.centralWidget()->width(), 1000);
    EXPECT_GE(window.centralWidget()->height(), 650);
    // The window asks for the content's minimum as its own size. With a menu bar 25 high it would
    // stop at 675, and the content keeps exactly 650.
    window.resize(1000, 650);
    QApplication::processEvents();
    EXPECT_EQ(window.centralWidget()->size(), QSize(1000, 650));
}

TEST(QuorvaneShell, LaterLaunchesOpenAtTheSavedFrame) {
    ShellFixture f;
    {
        QuorvaneShell& shell = f.open();
        shell.mainWindow().resize(1500, 1000);
        QApplication::processEvents();
        // Closing is what stores the frame: the key is looked up right after this block, while the
        // old shell still exists.
        shell.mainWindow().close();
    }
    ASSERT_TRUE(f.settings->data(MainWindow::kGeometryKey).has_value());
    QuorvaneShell& again = f.open();
    EXPECT_EQ(again.mainWindow().size(), QSize(1500, 1000));

    // A frame that does not decode is as good as none.
    f.settings->setData(MainWindow::kGeometryKey, "not a frame");
    QuorvaneShell& third = f.open();
    EXPECT_EQ(third.mainWindow().centralWidget()->size(), QSize(1440, 940));
}

TEST(QuorvaneShell, MenuOpensTheOneSettingsWindowAndQuitClosesTheMainWindow) {
    ShellFixture f;
    // Built by hand instead of through open(), which would already open the settings window whose
    // absence is checked next.
    f.shell = std::make_unique<QuorvaneShell>(f.settings, false);
    f.shell->show();
    MainWindow& window = f.shell->mainWindow();
    EXPECT_EQ(f.shell->settingsWindow(), nullptr);

    QAction* preferences = menuAction(window, QStringLiteral("Einstellungen …"));
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->trigger();
    SettingsWindow* settingsWindow = f.shell->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_EQ(settingsWindow->windowTitle(), QStringLiteral("Einstellungen"));
    // A second trigger must bring back the same window; the count over all top-level widgets would
    // also show a duplicate the shell had lost track of.
    preferences->trigger();
    EXPECT_EQ(f.shell->settingsWindow(), settingsWindow);
    EXPECT_EQ(QApplication::topLevelWidgets().count(settingsWindow), 1);

    QAction* quit = menuAction(window, QStringLiteral("Beenden"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The spy has to listen before the action is triggered, since it records only signals sent
    // after its creation.
    QSignalSpy closed(&window, &MainWindow::closed);
    quit->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    // The pointer is still used after quitting, so this relies on the settings window being hidden
    // by then and not deleted.
    EXPECT_FALSE(settingsWindow->isVisible());
}

TEST(QuorvaneShell, ContentSlotTakesTheGivenWidget) {
    ShellFixture f;
    QuorvaneShell& shell = f.open();
    auto* content = new QWidget;
    shell.mainWindow().setContent(content);
    QApplication::processEvents();
    EXPECT_EQ(shell.mainWindow().content(), content);
    // The widget was given no size of its own; having the default content size shows that the slot
    // stretches it to fill.
    EXPECT_EQ(content->size(), QSize(1440, 940));
}

// A new button box is made for each call, because the button takes its text when it is created.
// The mnemonic mark is removed, so "&Cancel" gives "Cancel".
QString cancelText() {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

TEST(QuorvaneShell, QtsOwnButtonsSpeakTheInterfaceLanguageWhenItsTranslationIsInstalled) {
    // Fatal, because a translator left installed by an earlier test would make the comparisons
    // below meaningless.
    ASSERT_EQ(cancelText(), QStringLiteral("Cancel"));
    // Without the translation file nothing changes.
    EXPECT_EQ(installQtTranslations(QStringLiteral("/nonexistent/qt-translations")), nullptr);
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));

    QTranslator* translator = installQtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    ASSERT_NE(translator, nullptr) << "qtbase_de.qm is missing: run scripts/install-deps";
    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    // Translators act on the whole application, so this one is taken out and deleted here;
    // otherwise later tests in the same process would meet German button texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

} // namespace
} // namespace quorvane::app
