#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quorvane::app {

// The Settings window: one instance, opened from the main window's menu; its content slot holds
// the settings screen.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // The widget in the content slot; the window owns it. Replaces (and deletes) the one before.
    void setContent(QWidget* content);
    QWidget* content() const noexcept { return m_content; }

private:
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace quorvane::app
