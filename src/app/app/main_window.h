#pragma once

#include <memory>

#include <QMainWindow>
#include <QSize>

#include "app/services/settings_store.h"

class QVBoxLayout;

namespace quorvane::app {

// The one main window, "workspace": a content slot of at least 1000 × 650, opened at 1440 × 940
// the first time and at its saved frame ("window.workspace.geometry") later. Its menu opens the
// settings and quits; closing it ends the program.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kGeometryKey = "window.workspace.geometry";
    static constexpr QSize kMinimumContentSize{1000, 650};
    static constexpr QSize kDefaultContentSize{1440, 940};

    explicit MainWindow(std::shared_ptr<SettingsStore> settings, QWidget* parent = nullptr);

    // The widget in the content slot; the window owns it. Replaces (and deletes) the one before.
    void setContent(QWidget* content);
    QWidget* content() const noexcept { return m_content; }

signals:
    void settingsRequested();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<SettingsStore> m_settings;
    QVBoxLayout* m_slotLayout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace quorvane::app
