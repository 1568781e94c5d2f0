#pragma once

#include <QPointer>
#include <QWidget>

#include "app/services/folder_chooser.h"

namespace quorvane::app {

// The folder chooser of the desktop: a modal dialog for one existing folder, with no way to make
// new folders, links resolved, titled and labelled as asked.
class QFileDialogFolderChooser final : public FolderChooser {
public:
    explicit QFileDialogFolderChooser(QWidget* parent = nullptr) : m_parent(parent) {}

    // `message` has no place in this dialog; the title carries the question.
    std::optional<std::string> choose(const std::string& title, const std::string& message, const std::string& prompt,
                                      const std::optional<std::string>& startPath) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace quorvane::app
