/*
 * Tests the folder chooser through its real modal dialog. Since choose() returns only once the
 * dialog is closed, each test first queues an answer with DialogAnswer and then calls choose().
 * The answer runs inside the dialog's event loop, records what is on show and either lets the test
 * act or cancels. Afterwards the test compares the recorded values and the returned path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/app/appearance_controller.h"
#include "app/app/folder_chooser_dialog.h"
#include "app/design/app_theme.h"
#include "app_core_fixture.h"
#include "engine/platform/file_path.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::waitUntil;

// Answers the chooser's modal dialog once it is up: records what it offers, then lets `act` choose
// (or cancels when there is none).
struct DialogAnswer {
    QString title;
    QString acceptLabel;
    std::string folder;
    std::vector<std::string> listed;
    QColor window;
    QColor listBase;
    // Stays false when the timer found no folder chooser, so tests check it to know that the other
    // fields were really filled.
    bool seen = false;

    void answerWith(std::function<void(FolderChooserDialog&)> act) {
        // A zero timer fires once an event loop runs, which here is the dialog's own. So
        // answerWith() must come before choose(), and this object must outlive that call because
        // the lambda holds `this`.
        QTimer::singleShot(0, [this, act = std::move(act)] {
            auto* dialog = qobject_cast<FolderChooserDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            // Everything is read before `act` runs, because `act` may open another folder or close
            // the dialog.
            title = dialog->windowTitle();
            acceptLabel = dialog->acceptButton()->text();
            folder = dialog->browser().folder();
            window = dialog->palette().color(QPalette::Window);
            listBase = dialog->folderList()->palette().color(QPalette::Base);
            // answerWith(nullptr) makes an empty std::function, which selects the cancel path.
            if (!act) {
                dialog->reject();
                return;
            }
            act(*dialog);
        });
    }
};

TEST(FolderChooserDialog, OffersTheSubfoldersAndResolvesTheChosenLink) {
    quorvane::test::TempTree tree;
    const std::string real = tree.mkdir("real");
    const std::string start = tree.mkdir("start");
    tree.mkdir("start/inner");
    tree.write("start/file.txt", "x");
    ASSERT_EQ(::symlink(real.c_str(), tree.path("link").c_str()), 0);

    DialogFolderChooser chooser;
    DialogAnswer answer;
    answer.answerWith([&](FolderChooserDialog& dialog) {
        // The list is ready only once the browser reports the listed state; reading the subfolders
        // earlier could find them missing.
        ASSERT_TRUE(waitUntil([&] { return dialog.browser().state() == FolderBrowser::State::listed; }));
        answer.listed = dialog.browser().subfolders();
        // "start" holds one folder and one file, so a count of 1 shows that file.txt is left out.
        EXPECT_EQ(dialog.folderList()->count(), 1);
        dialog.browser().open(tree.root());
        dialog.chooseFolder(QStringLiteral("link"));
    });
    const auto chosen = chooser.choose("Ersten Ordner oder erstes Volume auswählen", "", "Auswählen", start);

    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, QStringLiteral("Ersten Ordner oder erstes Volume auswählen"));
    EXPECT_EQ(answer.acceptLabel, QStringLiteral("Auswählen"));
    // Recorded before the answer opened the tree's root, so it is still the start folder.
    EXPECT_EQ(answer.folder, platform::lexicallyNormalized(start));
    EXPECT_EQ(answer.listed, std::vector<std::string>{"inner"});
    // The link "link" was chosen, but the result is the path of "real", to which it points.
    EXPECT_EQ(chosen, platform::realPath(real));
}

// Without a title of its own the dialog says what it is for; without a selection the folder on
// show is chosen.
TEST(FolderChooserDialog, ChoosesTheFolderOnShowWithoutASelection) {
    quorvane::test::TempTree tree;
    const std::string start = tree.mkdir("start");
    DialogFolderChooser chooser;
    DialogAnswer answer;
    answer.answerWith([](FolderChooserDialog& dialog) { dialog.acceptButton()->click(); });
    const auto chosen = chooser.choose("", "", "", start);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, QStringLiteral("Ordner wählen"));
    EXPECT_EQ(answer.acceptLabel, QStringLiteral("Auswählen"));
    EXPECT_EQ(chosen, platform::realPath(start));
}

// The dialog, which follows no desktop scheme, takes the scheme of the window it stands over.
TEST(FolderChooserDialog, TheDialogTakesTheSchemeOfItsWindow) {
    // Running both schemes keeps a dialog with one fixed palette from passing, as it could match
    // only one of them.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        QWidget window;
        applyColorScheme(&window, scheme);
        window.show();
        DialogFolderChooser chooser(&window);
        DialogAnswer answer;
        answer.answerWith(nullptr);
        (void)chooser.choose("", "", "", std::nullopt);
        ASSERT_TRUE(answer.seen);
        const QPalette palette = AppTheme::applicationPalette(scheme);
        EXPECT_EQ(answer.window, palette.color(QPalette::Window));
        // The list's own palette is compared as well, which shows that the scheme reaches the
        // dialog's child widgets.
        EXPECT_EQ(answer.listBase, palette.color(QPalette::Base));
    }
}

TEST(FolderChooserDialog, CancelGivesNone) {
    DialogFolderChooser chooser;
    DialogAnswer answer;
    answer.answerWith(nullptr);
    EXPECT_EQ(chooser.choose("Ordner wählen", "", "Scannen", std::nullopt), std::nullopt);
    // Shows that the empty result came from a dialog that was up and got rejected.
    EXPECT_TRUE(answer.seen);
}

} // namespace
} // namespace quorvane::app
