/*
 * Sets up the main window's content slot, menu and frame. The frame travels through the settings
 * store: the constructor restores the bytes that closeEvent saved under the same key, and falls
 * back to the default size. Requests for the settings and the closing of the window go out as
 * signals for others to act on.
 */
#include "app/app/main_window.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
QString windowText(std::string_view german) { return QString::fromStdString(QVStrings::text(german, german)); }
} // namespace

MainWindow::MainWindow(std::shared_ptr<SettingsStore> settings, QWidget* parent)
    : QMainWindow(parent), m_settings(std::move(settings)) {
    setObjectName("workspace");
    setWindowTitle(windowText("Quorvane"));

    auto* slot = new QWidget(this);
    slot->setObjectName("contentSlot");
    // The minimum sits on the slot, not on the window, so the menu bar's height is added to it.
    slot->setMinimumSize(kMinimumContentSize);
    m_slotLayout = new QVBoxLayout(slot);
    m_slotLayout->setContentsMargins(0, 0, 0, 0);
    m_slotLayout->setSpacing(0);
    setCentralWidget(slot);
    setContent(new QWidget);

    QMenu* menu = menuBar()->addMenu(windowText("Quorvane"));
    QAction* preferences = menu->addAction(windowText("Einstellungen …"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainWindow::settingsRequested);
    menu->addSeparator();
    QAction* quit = menu->addAction(windowText("Beenden"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // Quitting goes through close(), so the frame is saved and closed() is emitted just as with
    // the window's own close button.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    bool restored = false;
    if (const auto saved = m_settings->data(kGeometryKey)) {
        // restoreGeometry returns false for bytes it cannot read, so a damaged entry gets the
        // default size just as a missing one does.
        restored = restoreGeometry(QByteArray(saved->data(), static_cast<qsizetype>(saved->size())));
    }
    if (!restored) {
        // The default size is the content's; the menu bar comes on top of it.
        resize(kDefaultContentSize.width(), kDefaultContentSize.height() + menuBar()->sizeHint().height());
    }
}

void MainWindow::setContent(QWidget* content) {
    // The old widget is deleted at once, so pointers to it end here. Null leaves the slot empty.
    if (m_content) {
        m_slotLayout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content) m_slotLayout->addWidget(m_content);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const QByteArray geometry = saveGeometry();
    // The geometry is binary and may contain zero bytes, so its length is passed along rather than
    // left to a terminator.
    m_settings->setData(kGeometryKey, std::string(geometry.constData(), static_cast<std::size_t>(geometry.size())));
    event->accept();
    emit closed();
}

} // namespace quorvane::app
