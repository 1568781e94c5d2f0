#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/features/settings/settings_screen_model.h"
#include "app/services/desktop_services.h"
#include "app/services/update_checker.h"
#include "engine/net/http_client.h"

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

// What the screen's own update checker asks and where its download link goes.
struct SettingsUpdateServices {
    // The feed; the main window's checker is made with the same one.
    std::string baseURL;
    std::shared_ptr<const HttpClient> http;
    // Opens the offered release's download page; the system's when null.
    DesktopServices* desktop = nullptr;
    // The version compared against; the running application's when absent.
    std::optional<std::string> runningVersion = std::nullopt;
};

// The Settings window's content: one grouped form of fixed size (appearance, updates, verification
// depth, cold-data hints, local data), the status line of the last deletion and a footer note.
// Every control is bound to its setting; a deletion runs only after its confirmation.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 590;
    static constexpr int kHeight = 620;

    SettingsView(LocalDataServices services, SettingsUpdateServices updates, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsScreenModel& model() noexcept { return *m_model; }
    // This screen's own checker, made with the screen; a release it finds is shown here only.
    UpdateChecker& updateChecker() noexcept { return *m_checker; }
    // The confirmation on show; null while none is.
    QMessageBox* confirmation() const { return m_confirmation; }
    QScrollArea* scrollArea() const noexcept { return m_scroll; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // The form's sections, top to bottom.
    void buildAppearanceSection(QVBoxLayout* form);
    void buildUpdatesSection(QVBoxLayout* form);
    void buildVerificationSection(QVBoxLayout* form);
    void buildHintsSection(QVBoxLayout* form);
    void buildLocalDataSection(QVBoxLayout* form);
    void buildStatusSection(QVBoxLayout* form);
    void buildFooterSection(QVBoxLayout* form);
    QWidget* section(QVBoxLayout* form, const char* header, QVBoxLayout*& cardLayout);
    void addDataRow(QVBoxLayout* card, const LocalDataRow& dataRow);
    void fitForm();
    void refreshSettings();
    void refreshStatus();
    void refreshAvailableUpdate();
    void startUpdateCheck();
    void refreshUpdateCheckLine();
    void presentConfirmation();

    std::unique_ptr<SettingsScreenModel> m_model;
    DesktopServices* m_desktop = nullptr;
    std::unique_ptr<UpdateChecker> m_checker;
    // Where this screen's checks stand: shown while one runs and after the last one ended.
    std::optional<UpdateCheckPhase> m_updatePhase;
    std::optional<UpdateCheckFailure> m_updateFailure;
    // The outcome of the check that ended last, shown once none runs any more.
    std::optional<UpdateCheckPhase> m_lastUpdatePhase;
    std::optional<UpdateCheckFailure> m_lastUpdateFailure;
    QWidget* m_updateCheckRow = nullptr;
    ai_detail::ToneLabel* m_updateCheckSymbol = nullptr;
    ai_detail::ToneLabel* m_updateCheckText = nullptr;
    QWidget* m_availableUpdateRow = nullptr;
    ai_detail::ToneLabel* m_availableUpdateText = nullptr;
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

} // namespace quorvane::app
