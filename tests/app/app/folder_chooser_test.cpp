#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTimer>

#include "app/app/appearance_controller.h"
#include "app/app/qfiledialog_folder_chooser.h"
#include "app/design/app_theme.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Answers the chooser's modal dialog once it is up: records what it offers, then picks `pick` (or
// cancels when empty).
struct DialogAnswer {
    QString title;
    QString acceptLabel;
    QString directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::Options options;
    QString probe;        // a path whose date column to read
    QString modifiedText; // that column's text
    QColor window;        // the dialog's ground
    QColor listBase;      // the ground of its file list
    bool seen = false;

    void answerWith(const QString& pick) {
        QTimer::singleShot(0, [this, pick] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            title = dialog->windowTitle();
            acceptLabel = dialog->labelText(QFileDialog::Accept);
            directory = dialog->directory().absolutePath();
            mode = dialog->fileMode();
            options = dialog->options();
            window = dialog->palette().color(QPalette::Window);
            if (const auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
                listBase = list->palette().color(QPalette::Base);
            if (QAbstractProxyModel* proxy = dialog->proxyModel()) {
                if (auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel()); files && !probe.isEmpty())
                    modifiedText = proxy->mapFromSource(files->index(probe, 3)).data().toString();
            }
            if (pick.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(pick);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
    }
};

TEST(QFileDialogFolderChooser, OffersOneExistingFolderReadOnlyAndResolvesLinks) {
    quorvane::test::TempTree tree;
    const std::string real = tree.mkdir("real");
    const std::string start = tree.mkdir("start");
    ASSERT_EQ(::symlink(real.c_str(), tree.path("link").c_str()), 0);

    QFileDialogFolderChooser chooser;
    DialogAnswer answer;
    answer.answerWith(QString::fromStdString(tree.path("link")));
    const auto chosen = chooser.choose("Ersten Ordner oder erstes Volume auswählen", "", "Auswählen", start);

    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, QStringLiteral("Ersten Ordner oder erstes Volume auswählen"));
    EXPECT_EQ(answer.acceptLabel, QStringLiteral("Auswählen"));
    EXPECT_EQ(answer.directory.toStdString(), start);
    EXPECT_EQ(answer.mode, QFileDialog::Directory);
    EXPECT_TRUE(answer.options.testFlag(QFileDialog::ReadOnly));
    EXPECT_TRUE(answer.options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(chosen, real);
}

// Its date column reads German whatever the session's locale.
TEST(QFileDialogFolderChooser, TheDateColumnIsGerman) {
    quorvane::test::TempTree tree;
    const std::string start = tree.mkdir("start");
    tree.mkdir("start/inner");
    QFileDialogFolderChooser chooser;
    DialogAnswer answer;
    answer.probe = QString::fromStdString(tree.path("start/inner"));
    answer.answerWith(QString());
    (void)chooser.choose("Ordner wählen", "", "Scannen", start);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.modifiedText,
              QLocale(QLocale::German, QLocale::Germany)
                  .toString(QFileInfo(QString::fromStdString(tree.path("start/inner"))).lastModified(),
                            QLocale::ShortFormat));
}

// Qt's dialog, which follows no desktop scheme, takes the scheme of the window it stands over.
TEST(QFileDialogFolderChooser, TheDialogTakesTheSchemeOfItsWindow) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        QWidget window;
        applyColorScheme(&window, scheme);
        window.show();
        QFileDialogFolderChooser chooser(&window);
        DialogAnswer answer;
        answer.answerWith(QString());
        (void)chooser.choose("", "", "", std::nullopt);
        ASSERT_TRUE(answer.seen);
        const QPalette palette = AppTheme::applicationPalette(scheme);
        EXPECT_EQ(answer.window, palette.color(QPalette::Window));
        EXPECT_EQ(answer.listBase, palette.color(QPalette::Base));
    }
}

TEST(QFileDialogFolderChooser, CancelGivesNone) {
    QFileDialogFolderChooser chooser;
    DialogAnswer answer;
    answer.answerWith(QString());
    EXPECT_EQ(chooser.choose("Ordner wählen", "", "Scannen", std::nullopt), std::nullopt);
    EXPECT_TRUE(answer.seen);
}

} // namespace
} // namespace quorvane::app
