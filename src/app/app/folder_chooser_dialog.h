#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "app/services/folder_browser.h"
#include "app/services/folder_chooser.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace quorvane::app {

// A modal dialog for one existing folder, with no way to make new ones. It never waits on the file
// system: each folder is listed, and the choice resolved, on a thread of its own (FolderBrowser), so
// a mount whose server stopped answering leaves the folder "being read" while the window goes on,
// and closing the dialog waits for nothing.
class FolderChooserDialog final : public QDialog {
    Q_OBJECT

public:
    FolderChooserDialog(QWidget* parent, const QString& title, const QString& acceptLabel,
                        const std::string& startFolder);

    // The chosen folder once the dialog was accepted: links resolved, absolute.
    const std::optional<std::string>& chosen() const noexcept { return m_chosen; }
    // For tests: the folder on show, its state and the subfolders listed.
    FolderBrowser& browser() noexcept { return m_browser; }
    QListWidget* folderList() const noexcept { return m_folders; }
    QPushButton* acceptButton() const noexcept { return m_accept; }

    // Chooses the listed subfolder `name`, or the folder on show when `name` is empty, as the accept
    // button does for the selected one.
    void chooseFolder(const QString& name);

private:
    void buildLayout(const QString& acceptLabel);
    void showBrowser();
    void openTyped();
    void openSubfolder(const QString& name);

    FolderBrowser m_browser;
    QToolButton* m_up = nullptr;
    QLineEdit* m_path = nullptr;
    QListWidget* m_places = nullptr;
    QListWidget* m_folders = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_accept = nullptr;
    std::optional<std::string> m_chosen;
};

// The folder chooser of the window, over FolderChooserDialog.
class DialogFolderChooser final : public FolderChooser {
public:
    explicit DialogFolderChooser(QWidget* parent = nullptr) : m_parent(parent) {}

    // `message` has no place in this dialog; the title carries the question.
    std::optional<std::string> choose(const std::string& title, const std::string& message, const std::string& prompt,
                                      const std::optional<std::string>& startPath) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace quorvane::app
