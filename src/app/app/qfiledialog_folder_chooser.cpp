#include "app/app/qfiledialog_folder_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

#include "app/app/appearance_controller.h"
#include "app/design/abbreviated_date.h"
#include "app/design/color_scheme.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The dialog's file model writes its dates in the system's locale, English on a session without
// one; the interface is German, so its date column is, too.
class GermanDatesModel final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid()) return interfaceDateLocale().toString(modified, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kModifiedColumn = 3;
};

} // namespace

std::optional<std::string> QFileDialogFolderChooser::choose(const std::string& title, const std::string&,
                                                            const std::string& prompt,
                                                            const std::optional<std::string>& startPath) {
    // Opened from a sheet, the dialog stacks above that sheet rather than behind it.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = m_parent;
    QFileDialog dialog(parent, QString::fromStdString(title));
    // A window of its own, the dialog takes no palette from the window it stands over; it is Qt's
    // dialog, so it follows no desktop scheme either: it takes that window's scheme, as every window
    // of the application does.
    const QWidget* over = parent ? parent->window() : QApplication::activeWindow();
    applyColorScheme(&dialog, over ? colorSchemeOf(over) : colorSchemeFrom(QVariant(), QApplication::palette()));
    dialog.setFileMode(QFileDialog::Directory);
    // The desktop's own dialogs may offer "new folder"; ours honours ReadOnly.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    // An empty prompt would blank the button.
    dialog.setLabelText(
        QFileDialog::Accept,
        QString::fromStdString(prompt.empty() ? QVStrings::text("folder_chooser.accept", "Auswählen") : prompt));
    dialog.setProxyModel(new GermanDatesModel(&dialog));
    if (startPath) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(*startPath)));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    const QFileInfo info(chosen.front());
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir()) return std::nullopt;
    return QFile::encodeName(resolved).toStdString();
}

} // namespace quorvane::app
