/*
 * Lets the user pick one existing folder through a dialog laid over a FolderBrowser. The up
 * button, the typed path, the places and the subfolders all end in m_browser.open, and the
 * browser's changed signal brings showBrowser, which redraws path, list and status line from the
 * browser's state. Accepting runs through chooseFolder, which closes the dialog only once the
 * browser has answered with a folder. DialogFolderChooser::choose wraps this in a blocking call
 * that returns the path, or nothing when the dialog was dismissed.
 */
#include "app/app/folder_chooser_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app/appearance_controller.h"
#include "app/core/shown_text.h"
#include "app/design/color_scheme.h"
#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Paths stay in the file system's own bytes as std::string and become QString only for Qt's
// widgets; this and toPath are the two crossings, so a name read from an item goes back to the
// browser through toPath.
QString fromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string toPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The root already ends in a slash: "/" and "srv" give "/srv", not "//srv", while "/srv" and
// "data" give "/srv/data".
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The German wording goes in as both arguments, so changing a text here changes the first argument
// of the lookup too.
QString uiText(const char* german) { return QString::fromStdString(QVStrings::text(german, german)); }

// The raw name of a listed folder travels beside its shown (marked) text.
constexpr int kNameRole = Qt::UserRole + 1;
// A place can lie anywhere, so its item carries a whole path, while a subfolder's item needs only
// the name below the folder on show.
constexpr int kPathRole = Qt::UserRole + 2;

} // namespace

FolderChooserDialog::FolderChooserDialog(QWidget* parent, const QString& title, const QString& acceptLabel,
                                         const std::string& startFolder)
    : QDialog(parent) {
    setWindowTitle(title.isEmpty() ? uiText("Ordner wählen") : title);
    buildLayout(acceptLabel);
    // The order counts: showBrowser touches widgets that buildLayout has just made, and connecting
    // before open means that a change signalled during that call is not missed.
    connect(&m_browser, &FolderBrowser::changed, this, &FolderChooserDialog::showBrowser);
    m_browser.open(startFolder);
}

void FolderChooserDialog::buildLayout(const QString& acceptLabel) {
    m_up = new QToolButton(this);
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setToolTip(uiText("Übergeordneter Ordner"));
    m_path = new QLineEdit(this);
    m_places = new QListWidget(this);
    m_places->setMaximumWidth(180);
    // The places are read once, while the dialog is built, so a volume mounted afterwards does not
    // appear in an open dialog.
    for (const FolderPlace& place : folderPlaces(platform::homeFolder(), platform::readMountTable())) {
        auto* item = new QListWidgetItem(shownNameText(place.title), m_places);
        item->setData(kPathRole, fromPath(place.path));
        item->setToolTip(plainToolTip(shownPathText(place.path)));
    }
    m_folders = new QListWidget(this);
    m_status = new QLabel(this);
    auto* buttons = new QDialogButtonBox(this);
    m_accept = buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
    buttons->addButton(uiText("Abbrechen"), QDialogButtonBox::RejectRole);

    auto* top = new QHBoxLayout;
    top->addWidget(m_up);
    top->addWidget(m_path, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_places);
    middle->addWidget(m_folders, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(m_up, &QToolButton::clicked, this,
            [this] { m_browser.open(std::string(platform::deletingLastPathComponent(m_browser.folder()))); });
    connect(m_path, &QLineEdit::returnPressed, this, &FolderChooserDialog::openTyped);
    // A place opens on activation and on a plain click. A subfolder opens on activation alone,
    // which leaves the plain click free to select it for the accept button.
    connect(m_places, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { m_browser.open(toPath(item->data(kPathRole).toString())); });
    connect(m_places, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_browser.open(toPath(item->data(kPathRole).toString())); });
    connect(m_folders, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openSubfolder(item->data(kNameRole).toString()); });
    // Accepting is not wired to QDialog::accept: the choice has to be resolved first, and the
    // dialog must stay open if that fails.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const QListWidgetItem* selected = m_folders->currentItem();
        // An item can be current without being selected, so both are checked. With nothing
        // selected the empty name goes on, which stands for the folder on show.
        chooseFolder(selected && selected->isSelected() ? selected->data(kNameRole).toString() : QString());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FolderChooserDialog::showBrowser() {
    const std::string& folder = m_browser.folder();
    // Setting a text moves the cursor and drops the selection even if the text is the same, so the
    // field is left alone unless the folder differs.
    if (toPath(m_path->text()) != folder) m_path->setText(fromPath(folder));
    m_up->setEnabled(folder != "/");
    const bool listed = m_browser.state() == FolderBrowser::State::listed;
    // The list is filled only while it is empty, so a repeated change signal for the same listing
    // keeps the rows and the selection. Rows of an earlier folder go in the other branch, when a
    // signal arrives in a state other than listed.
    if (listed && m_folders->count() == 0) {
        for (const std::string& name : m_browser.subfolders()) {
            auto* item = new QListWidgetItem(shownNameText(name), m_folders);
            item->setData(kNameRole, fromPath(name));
        }
    } else if (!listed) {
        m_folders->clear();
    }
    QString status;
    // Asked first, so a running choice shows its own message whatever state the folder is in. A
    // listed folder with no choice running leaves the status empty, which also wipes an earlier
    // error.
    if (m_browser.isChoosing()) {
        status = uiText("Wird geprüft …");
    } else if (m_browser.state() == FolderBrowser::State::reading) {
        status = uiText("Ordner wird gelesen …");
    } else if (m_browser.state() == FolderBrowser::State::unreadable) {
        status = QString::fromStdString(QVStrings::format(
            "scope.error.unreadable",
            "„%@“ kann nicht gelesen werden. Bitte die Zugriffsrechte prüfen oder einen anderen Ordner wählen.",
            {shownPath(folder)}));
    }
    m_status->setText(status);
}

void FolderChooserDialog::openTyped() {
    const std::string typed = toPath(m_path->text().trimmed());
    // Only absolute paths are opened. Blank input or a relative entry such as "Fotos" changes
    // nothing and stays in the field; the test for empty must come first, as front() needs a
    // character.
    if (!typed.empty() && typed.front() == '/') m_browser.open(typed);
}

void FolderChooserDialog::openSubfolder(const QString& name) {
    m_browser.open(joined(m_browser.folder(), toPath(name)));
}

void FolderChooserDialog::chooseFolder(const QString& name) {
    const std::string path = name.isEmpty() ? m_browser.folder() : joined(m_browser.folder(), toPath(name));
    // The path is captured by value, so an error names the folder that was asked for even if the
    // browser has moved on by the time the answer comes.
    m_browser.choose(path, [this, path](std::optional<std::string> folder) {
        if (folder) {
            // Stored before accept(), so chosen() already holds the folder for whatever accept()
            // sets off.
            m_chosen = std::move(folder);
            accept();
            return;
        }
        // The dialog stays open after a miss. showBrowser writes the same label, so its next run
        // replaces this message.
        m_status->setText(QString::fromStdString(
            QVStrings::format("scope.error.missing",
                              "„%@“ wurde nicht gefunden. Bitte einen vorhandenen Ordner wählen.", {shownPath(path)})));
    });
}

std::optional<std::string> DialogFolderChooser::choose(const std::string& title, const std::string&,
                                                       const std::string& prompt,
                                                       const std::optional<std::string>& startPath) {
    // Opened from a sheet, the dialog stacks above that sheet rather than behind it.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = m_parent;
    // An empty prompt would blank the button.
    const QString accept =
        QString::fromStdString(prompt.empty() ? QVStrings::text("folder_chooser.accept", "Auswählen") : prompt);
    // A start path counts only if it is absolute; an unset, empty or relative one, such as "docs",
    // starts in the home folder.
    const std::string start = startPath && !startPath->empty() && startPath->front() == '/'
                                  ? platform::lexicallyNormalized(*startPath)
                                  : platform::homeFolder();
    FolderChooserDialog dialog(parent, QString::fromStdString(title), accept, start);
    // A window of its own, the dialog takes no palette from the window it stands over: it takes that
    // window's scheme, as every window of the application does.
    const QWidget* over = parent ? parent->window() : QApplication::activeWindow();
    applyColorScheme(&dialog, over ? colorSchemeOf(over) : colorSchemeFrom(QVariant(), QApplication::palette()));
    // Blocks in a nested event loop until the dialog closes. The return below copies the path out
    // before the local dialog is destroyed.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

} // namespace quorvane::app
