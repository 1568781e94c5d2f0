#pragma once

#include <functional>
#include <memory>

#include "app/features/ai/ai_settings_content.h"
#include "app/features/shared/views/sheet_chrome_views.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace quorvane::app {

class AdvisorModel;
class SettingsStore;

namespace ai_detail {
class FormCard;
class SheetSwitch;
class StepperSegment;
class ToneLabel;
} // namespace ai_detail

// Where the user picks the AI provider, its model, address and API key, the answer budget and the
// path hints. Picker, fields, stepper and switch change a draft of the advisor's settings that the
// sheet holds; only "Speichern" hands the draft to the advisor, writes the settings and stores a
// typed key, so "Abbrechen" or closing leaves the window as it was. A save the key store refuses
// puts the advisor back as it was. Removing a stored key acts at once on the key store. The key
// field starts empty, is never filled from the store, keeps its text from clipboard, selection and
// accessibility, empties whenever the provider changes (a key belongs to the provider it was typed
// for) and dies with the sheet.
class AISettingsSheet final : public SheetSurface {
    Q_OBJECT

public:
    // `stored`: the settings the advisor reads, for the stored-key flag of a provider chosen in the
    // draft; without them only the advisor's own provider is known to have a key.
    AISettingsSheet(AdvisorModel& advisor, std::function<void()> dismiss, QWidget* parent = nullptr,
                    std::shared_ptr<SettingsStore> stored = nullptr);
    ~AISettingsSheet() override;

    const AISettingsContent& content() const noexcept { return m_content; }
    // The settings as the sheet shows them, not yet the advisor's.
    const AdvisorModel& draft() const noexcept { return *m_draft; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // The sheet's parts, top to bottom, then the controls' connections.
    void buildHeader(QVBoxLayout* root);
    QVBoxLayout* buildForm(QVBoxLayout* root);
    void buildProviderRows(QVBoxLayout* form);
    void buildConnectionRows(QVBoxLayout* form);
    void buildRequestRows(QVBoxLayout* form);
    void buildWarningLine(QVBoxLayout* root);
    void buildFooter(QVBoxLayout* root);
    void connectControls();
    void refresh();
    void save();
    void removeKey();
    void chooseProvider(AIProviderKind provider);

    AdvisorModel& m_advisor;
    std::shared_ptr<SettingsStore> m_stored;
    std::unique_ptr<AdvisorModel> m_draft;
    std::function<void()> m_dismiss;
    AISettingsContent m_content;
    AIProviderKind m_shownProvider;

    ai_detail::ToneLabel* m_title = nullptr;
    ai_detail::ToneLabel* m_subtitle = nullptr;
    SheetCloseButton* m_close = nullptr;
    ai_detail::FormCard* m_form = nullptr;
    QWidget* m_providerRow = nullptr;
    ai_detail::ToneLabel* m_providerLabel = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_card = nullptr;
    ai_detail::ToneLabel* m_cardTitle = nullptr;
    ai_detail::ToneLabel* m_cardText = nullptr;
    QWidget* m_modelRow = nullptr;
    ai_detail::ToneLabel* m_modelLabel = nullptr;
    QLineEdit* m_model = nullptr;
    QWidget* m_addressRow = nullptr;
    ai_detail::ToneLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QWidget* m_keyRow = nullptr;
    ai_detail::ToneLabel* m_keyLabel = nullptr;
    QLineEdit* m_key = nullptr;
    QWidget* m_keyStatusRow = nullptr;
    ai_detail::ToneLabel* m_keyStatusSymbol = nullptr;
    ai_detail::ToneLabel* m_keyStatus = nullptr;
    SheetButton* m_removeKey = nullptr;
    QWidget* m_stepperRow = nullptr;
    ai_detail::ToneLabel* m_stepperTitle = nullptr;
    ai_detail::StepperSegment* m_tokensDown = nullptr;
    ai_detail::StepperSegment* m_tokensUp = nullptr;
    QWidget* m_pathHintsRow = nullptr;
    ai_detail::ToneLabel* m_pathHintsLabel = nullptr;
    ai_detail::SheetSwitch* m_pathHints = nullptr;
    QWidget* m_noteRow = nullptr;
    ai_detail::ToneLabel* m_note = nullptr;
    QWidget* m_warningRow = nullptr;
    ai_detail::ToneLabel* m_warning = nullptr;
    ai_detail::ToneLabel* m_footerNote = nullptr;
    SheetButton* m_cancel = nullptr;
    SheetButton* m_save = nullptr;
};

} // namespace quorvane::app
