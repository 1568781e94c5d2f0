#pragma once

#include <map>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/features/qa/views/qa_snapshot_renderer.h"
#include "app/features/settings/settings_screen_model.h"

class QButtonGroup;
class QCheckBox;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace quorvane::app {

class SheetButton;

namespace ai_detail {
class FormCard;
class ToneLabel;
} // namespace ai_detail

namespace settings_detail {

// One segment of the colour-scheme picker: symbol and title, checkable, painted by itself.
class AppearanceSegmentButton final : public QAbstractButton {
public:
    AppearanceSegmentButton(const AppearanceSegment& segment, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const std::string& tag() const noexcept { return m_tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_tag;
    std::string m_symbol;
};

} // namespace settings_detail

// The Settings window's content: one grouped form of fixed size (appearance, updates, verification
// depth, cold-data hints, local data), the status line of the last deletion and a footer note.
// Every control is bound to its setting; a deletion runs only after its confirmation.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 590;
    static constexpr int kHeight = 620;

    explicit SettingsView(LocalDataServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsScreenModel& model() noexcept { return *m_model; }
    // The confirmation on show; null while none is.
    QMessageBox* confirmation() const { return m_confirmation; }
    QScrollArea* scrollArea() const noexcept { return m_scroll; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* section(QVBoxLayout* form, const char* header, QVBoxLayout*& cardLayout);
    void addDataRow(QVBoxLayout* card, const LocalDataRow& dataRow);
    void fitForm();
    void refreshSettings();
    void refreshStatus();
    void presentConfirmation();

    std::unique_ptr<SettingsScreenModel> m_model;
    QScrollArea* m_scroll = nullptr;
    std::map<std::string, settings_detail::AppearanceSegmentButton*> m_segments;
    QButtonGroup* m_depthGroup = nullptr;
    std::map<std::string, QAbstractButton*> m_depthOptions;
    ai_detail::ToneLabel* m_depthDescription = nullptr;
    QCheckBox* m_automaticUpdates = nullptr;
    ai_detail::ToneLabel* m_updatesCaption = nullptr;
    QCheckBox* m_coldData = nullptr;
    QWidget* m_statusSection = nullptr;
    ai_detail::ToneLabel* m_statusSymbol = nullptr;
    ai_detail::ToneLabel* m_statusText = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

// The QA rows "settings-" (empty settings) and "settings-status-error-" (a failed deletion's line).
void addSettingsSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
