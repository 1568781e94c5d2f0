/*
 * Drives the folder chooser through a real modal QFileDialog in the test process. Since choose()
 * hands back its result only once the dialog has ended, a test queues the answer first with a zero
 * timer; the dialog's nested event loop then runs it, and the recorded facts are read after
 * choose() returns. One test accepts a symbolic link and looks at how the dialog was set up, the
 * other rejects the dialog.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "app/app/qfiledialog_folder_chooser.h"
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
    // Stays false when no file dialog was the active modal widget as the timer fired, which tells
    // untouched defaults from recorded values.
    bool seen = false;

    // Call this before choose(), which blocks. The queued lambda holds this object by pointer, so
    // the object must outlive the dialog; the pick is copied.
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
            if (pick.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(pick);
                // accept() is protected in QFileDialog but public in QDialog. The call is still
                // virtual, so the file dialog's own accept runs.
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
    // The link was picked, yet the path of its target comes back.
    EXPECT_EQ(chosen, real);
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
