/*
 * Builds a top-level window around one replaceable content widget that fills it edge to edge. The
 * constructor puts an empty widget in the slot, and each later setContent deletes the occupant
 * before adding the next.
 */
#include "app/app/settings_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "engine/text/qv_strings.h"

namespace quorvane::app {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("settings");
    setWindowTitle(QString::fromStdString(QVStrings::text("Einstellungen", "Einstellungen")));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContent(new QWidget);
    resize(640, 480);
    // Closed from the keyboard as the sheets are: Escape, and Ctrl+W as other windows.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void SettingsWindow::setContent(QWidget* content) {
    // The new content must be a different widget from the current one, which is deleted first;
    // null just leaves the slot empty.
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content) m_layout->addWidget(m_content);
}

} // namespace quorvane::app
