#include "app/features/ai/views/ai_settings_sheet.h"

#include <algorithm>
#include <string>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/views/ai_sheet_parts.h"
#include "app/features/shared/views/view_text.h"
#include "app/services/settings_store.h"
#include "app/state/advisor_model.h"

namespace quorvane::app {

using ai_detail::FormCard;
using ai_detail::SheetFooter;
using ai_detail::SheetSwitch;
using ai_detail::StepperSegment;
using ai_detail::Tone;
using ai_detail::ToneLabel;

namespace {

// Fields and picker share one width, so their left edges line up.
constexpr int kControlWidth = 290;

QWidget* formRow(QWidget* parent, QHBoxLayout*& layout, int vertical = 7) {
    auto* row = new QWidget(parent);
    row->setProperty("formRow", true);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(10);
    return row;
}

QLineEdit* formField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFont(fontFor(TextRole::sheetFormRow));
    field->setFixedWidth(kControlWidth);
    return field;
}

// The five settings and the stored-key flag of an advisor, to hand over or put back.
struct AdvisorSettings {
    AIProviderKind provider = AIProviderKind::disabled;
    std::string model;
    std::string baseURL;
    std::int64_t maximumOutputTokens = 0;
    bool includesPathHints = false;
    bool hasStoredKey = false;

    static AdvisorSettings of(const AdvisorModel& advisor) {
        return {advisor.aiProvider(),          advisor.aiModel(),
                advisor.aiBaseURL(),           advisor.aiMaximumOutputTokens(),
                advisor.aiIncludesPathHints(), advisor.aiHasStoredKey()};
    }
    void assignTo(AdvisorModel& advisor) const {
        advisor.setAIProvider(provider);
        advisor.setAIModel(model);
        advisor.setAIBaseURL(baseURL);
        advisor.setAIMaximumOutputTokens(maximumOutputTokens);
        advisor.setAIIncludesPathHints(includesPathHints);
        advisor.setAIHasStoredKey(hasStoredKey);
    }
};

} // namespace

AISettingsSheet::AISettingsSheet(AdvisorModel& advisor, std::function<void()> dismiss, QWidget* parent,
                                 std::shared_ptr<SettingsStore> stored)
    : SheetSurface(parent), m_advisor(advisor), m_stored(std::move(stored)), m_dismiss(std::move(dismiss)),
      m_shownProvider(advisor.aiProvider()) {
    setObjectName(QStringLiteral("aiSettingsSheet"));
    // Fixed both ways, so the dialog holding it shrinks with it as well as growing.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The draft only reads the settings (it is never saved) and holds no key store or client.
    m_draft =
        std::make_unique<AdvisorModel>(m_stored ? m_stored : std::make_shared<MemorySettingsStore>(), nullptr, nullptr);
    AdvisorSettings::of(m_advisor).assignTo(*m_draft);
    m_draft->setAIErrorMessage(m_advisor.aiErrorMessage());
    build();
    connect(m_draft.get(), &AdvisorModel::settingsChanged, this, &AISettingsSheet::refresh);
    connect(m_draft.get(), &AdvisorModel::requestChanged, this, &AISettingsSheet::refresh);
    // The advisor's error (a refused save, a refused request) is shown with the draft.
    connect(&m_advisor, &AdvisorModel::requestChanged, this,
            [this] { m_draft->setAIErrorMessage(m_advisor.aiErrorMessage()); });
    refresh();
}

AISettingsSheet::~AISettingsSheet() {
    // The typed key goes with the sheet.
    m_key->clear();
}

void AISettingsSheet::showEvent(QShowEvent* event) {
    SheetSurface::showEvent(event);
    // The first control to use takes the focus, rather than the close button.
    QWidget* focused = window()->focusWidget();
    if (!focused || focused == m_close || focused == window()) m_picker->setFocus();
}

QSize AISettingsSheet::sizeHint() const { return {m_content.width, m_content.height}; }

void AISettingsSheet::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    QVBoxLayout* form = buildForm(root);
    buildProviderRows(form);
    buildConnectionRows(form);
    buildRequestRows(form);
    root->addStretch(1);
    buildWarningLine(root);
    buildFooter(root);
    connectControls();
}

// The title, the subtitle and the close button.
void AISettingsSheet::buildHeader(QVBoxLayout* root) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new ToneLabel(TextRole::sheetTitle, Tone::primary, this);
    m_subtitle = new ToneLabel(TextRole::sheetSubtitle, Tone::secondary, this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_close = new SheetCloseButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(m_close, 0, Qt::AlignTop);
    root->addLayout(header);
}

// The grouped form's card; its rows go into the layout returned.
QVBoxLayout* AISettingsSheet::buildForm(QVBoxLayout* root) {
    auto* formHolder = new QVBoxLayout;
    formHolder->setContentsMargins(22, 0, 22, 8);
    m_form = new FormCard(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(14, 2, 14, 2);
    form->setSpacing(0);
    formHolder->addWidget(m_form);
    root->addLayout(formHolder);
    return form;
}

// The provider picker, and the card shown while no provider is chosen.
void AISettingsSheet::buildProviderRows(QVBoxLayout* form) {
    QHBoxLayout* row = nullptr;
    m_providerRow = formRow(m_form, row, 6);
    m_providerLabel = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_providerRow);
    m_picker = new QComboBox(m_providerRow);
    m_picker->setObjectName(QStringLiteral("providerPicker"));
    m_picker->setFont(fontFor(TextRole::sheetFormRow));
    m_picker->setFixedWidth(kControlWidth);
    for (const AIProviderChoice& choice : aiSettingsContent(m_advisor).providers)
        m_picker->addItem(qs(choice.title), int(choice.kind));
    row->addWidget(m_providerLabel);
    row->addStretch(1);
    row->addWidget(m_picker);
    form->addWidget(m_providerRow);

    // The card while no provider is chosen.
    m_card = new QWidget(m_form);
    m_card->setObjectName(QStringLiteral("providerCard"));
    m_card->setMinimumHeight(125 + 16);
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 8, 0, 8);
    card->setSpacing(10);
    card->addStretch(1);
    card->addWidget(ToneLabel::symbol("sparkles", 28, QFont::Medium, Tone::indigo, m_card), 0, Qt::AlignHCenter);
    m_cardTitle = new ToneLabel(TextRole::sheetCardTitle, Tone::primary, m_card);
    card->addWidget(m_cardTitle, 0, Qt::AlignHCenter);
    // Narrowed by a holder's margins (at most 410 wide): placed with an alignment, a wrapping label
    // would lose its height for width and be cut off.
    auto* textHolder = new QWidget(m_card);
    auto* cardTextRow = new QHBoxLayout(textHolder);
    cardTextRow->setContentsMargins(54, 0, 54, 0);
    m_cardText = new ToneLabel(TextRole::sheetSubtitle, Tone::secondary, textHolder);
    m_cardText->setWordWrap(true);
    m_cardText->setAlignment(Qt::AlignHCenter);
    cardTextRow->addWidget(m_cardText, 1);
    card->addWidget(textHolder);
    card->addStretch(1);
    form->addWidget(m_card);
}

// The model, the address, the API key and the key's status.
void AISettingsSheet::buildConnectionRows(QVBoxLayout* form) {
    QHBoxLayout* row = nullptr;
    m_modelRow = formRow(m_form, row);
    m_modelLabel = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_modelRow);
    m_model = formField(m_modelRow, "modelField");
    row->addWidget(m_modelLabel);
    row->addStretch(1);
    row->addWidget(m_model);
    form->addWidget(m_modelRow);

    m_addressRow = formRow(m_form, row);
    m_addressLabel = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_addressRow);
    m_address = formField(m_addressRow, "addressField");
    row->addWidget(m_addressLabel);
    row->addStretch(1);
    row->addWidget(m_address);
    form->addWidget(m_addressRow);

    m_keyRow = formRow(m_form, row);
    m_keyLabel = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_keyRow);
    m_key = formField(m_keyRow, "keyField");
    // A secret: masked, kept from input-method learning, clipboard and selection (a password field
    // copies nothing), with no menu that could offer to.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_key->setContextMenuPolicy(Qt::NoContextMenu);
    m_key->setDragEnabled(false);
    m_keyLabel->setWordWrap(true);
    row->addWidget(m_keyLabel, 1);
    row->addWidget(m_key);
    form->addWidget(m_keyRow);

    m_keyStatusRow = formRow(m_form, row, 5);
    m_keyStatusSymbol = ToneLabel::symbol("key", 12, QFont::Medium, Tone::secondary, m_keyStatusRow);
    m_keyStatus = new ToneLabel(TextRole::sheetNote, Tone::secondary, m_keyStatusRow);
    m_keyStatus->setObjectName(QStringLiteral("keyStatus"));
    m_removeKey = new SheetButton(QString(), SheetButton::Style::plain, m_keyStatusRow);
    m_removeKey->setObjectName(QStringLiteral("removeKeyButton"));
    m_removeKey->setDestructive(true);
    m_keyStatus->setWordWrap(true);
    row->setSpacing(5);
    row->addWidget(m_keyStatusSymbol);
    row->addWidget(m_keyStatus, 1);
    row->addWidget(m_removeKey);
    form->addWidget(m_keyStatusRow);
}

// What a request may take: the answer budget, the path hints, and the privacy note.
void AISettingsSheet::buildRequestRows(QVBoxLayout* form) {
    QHBoxLayout* row = nullptr;
    m_stepperRow = formRow(m_form, row);
    m_stepperRow->setObjectName(QStringLiteral("tokenStepper"));
    m_stepperTitle = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_stepperRow);
    m_tokensDown = new StepperSegment(QStringLiteral("\u2212"), m_stepperRow);
    m_tokensDown->setObjectName(QStringLiteral("tokensDown"));
    m_tokensUp = new StepperSegment(QStringLiteral("+"), m_stepperRow);
    m_tokensUp->setObjectName(QStringLiteral("tokensUp"));
    row->addWidget(m_stepperTitle);
    row->addStretch(1);
    row->setSpacing(4);
    row->addWidget(m_tokensDown);
    row->addWidget(m_tokensUp);
    form->addWidget(m_stepperRow);

    m_pathHintsRow = formRow(m_form, row);
    m_pathHintsLabel = new ToneLabel(TextRole::sheetFormRow, Tone::primary, m_pathHintsRow);
    m_pathHints = new SheetSwitch(m_pathHintsRow);
    m_pathHints->setObjectName(QStringLiteral("pathHintsSwitch"));
    row->addWidget(m_pathHintsLabel);
    row->addStretch(1);
    row->addWidget(m_pathHints);
    form->addWidget(m_pathHintsRow);

    m_noteRow = formRow(m_form, row);
    m_note = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, m_noteRow);
    m_note->setObjectName(QStringLiteral("privacyNote"));
    m_note->setWordWrap(true);
    row->addWidget(m_note, 1);
    form->addWidget(m_noteRow);
}

// The advisor's error, verbatim.
void AISettingsSheet::buildWarningLine(QVBoxLayout* root) {
    m_warningRow = new QWidget(this);
    m_warningRow->setObjectName(QStringLiteral("warningLine"));
    auto* warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(22, 0, 22, 10);
    warning->setSpacing(5);
    warning->addWidget(ToneLabel::symbol("exclamationmark.triangle.fill", 11, QFont::Medium, Tone::amber, m_warningRow),
                       0, Qt::AlignTop);
    m_warning = new ToneLabel(TextRole::sheetNote, Tone::amber, m_warningRow);
    m_warning->setWordWrap(true);
    warning->addWidget(m_warning, 1);
    root->addWidget(m_warningRow);
}

// The footer's note and the cancel and save buttons.
void AISettingsSheet::buildFooter(QVBoxLayout* root) {
    auto* footer = new SheetFooter(this);
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(18, 18, 18, 18);
    bar->setSpacing(5);
    bar->addWidget(ToneLabel::symbol("lock.shield", 11, QFont::Normal, Tone::secondary, footer));
    m_footerNote = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, footer);
    bar->addWidget(m_footerNote);
    bar->addStretch(1);
    m_cancel = new SheetButton(QString(), SheetButton::Style::bordered, footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new SheetButton(QString(), SheetButton::Style::prominent, footer);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setTint(AppTheme::indigo());
    bar->addSpacing(6);
    bar->addWidget(m_cancel);
    bar->addWidget(m_save);
    root->addWidget(footer);
}

void AISettingsSheet::connectControls() {
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
    connect(m_save, &QAbstractButton::clicked, this, &AISettingsSheet::save);
    connect(m_removeKey, &QAbstractButton::clicked, this, &AISettingsSheet::removeKey);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const auto kinds = allAIProviderKinds();
        if (index < 0 || std::size_t(index) >= kinds.size()) return;
        chooseProvider(kinds[std::size_t(index)]);
    });
    // User edits only: a refresh from the draft sets the text without coming back here.
    connect(m_model, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_draft->setAIModel(text.toStdString()); });
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_draft->setAIBaseURL(text.toStdString()); });
    connect(m_tokensDown, &QAbstractButton::clicked, this,
            [this] { m_draft->setAIMaximumOutputTokens(steppedAITokens(m_draft->aiMaximumOutputTokens(), false)); });
    connect(m_tokensUp, &QAbstractButton::clicked, this,
            [this] { m_draft->setAIMaximumOutputTokens(steppedAITokens(m_draft->aiMaximumOutputTokens(), true)); });
    connect(m_pathHints, &QAbstractButton::clicked, this,
            [this](bool checked) { m_draft->setAIIncludesPathHints(checked); });
}

void AISettingsSheet::chooseProvider(AIProviderKind provider) {
    m_draft->selectAIProvider(provider);
    // Without the settings, the advisor's own provider is the one whose key is known.
    if (!m_stored && provider == m_advisor.aiProvider()) m_draft->setAIHasStoredKey(m_advisor.aiHasStoredKey());
}

void AISettingsSheet::refresh() {
    m_content = aiSettingsContent(*m_draft);
    const AISettingsContent& c = m_content;

    // A key typed for one provider is never saved for another.
    if (c.provider != m_shownProvider) {
        m_key->clear();
        m_shownProvider = c.provider;
    }

    m_title->setText(qs(c.title));
    m_subtitle->setText(qs(c.subtitle));
    m_close->setAccessibleName(qs(c.closeLabel));
    m_providerLabel->setText(qs(c.providerLabel));
    m_picker->setAccessibleName(qs(c.providerLabel));
    {
        const QSignalBlocker quiet(m_picker);
        const auto kinds = allAIProviderKinds();
        const auto at = std::find(kinds.begin(), kinds.end(), c.provider);
        m_picker->setCurrentIndex(int(at - kinds.begin()));
    }

    m_card->setVisible(c.showsCard);
    m_cardTitle->setText(qs(c.cardTitle));
    m_cardText->setText(qs(c.cardText));

    for (QWidget* fieldRow : {m_modelRow, m_addressRow, m_stepperRow, m_pathHintsRow, m_noteRow})
        fieldRow->setVisible(c.showsFields);
    m_keyRow->setVisible(c.showsKeyField);
    m_keyStatusRow->setVisible(c.showsKeyField);

    m_modelLabel->setText(qs(c.modelLabel));
    m_model->setAccessibleName(qs(c.modelLabel));
    if (m_model->text() != qs(c.model)) m_model->setText(qs(c.model));
    m_addressLabel->setText(qs(c.addressLabel));
    m_address->setAccessibleName(qs(c.addressLabel));
    if (m_address->text() != qs(c.address)) m_address->setText(qs(c.address));

    m_keyLabel->setText(qs(c.keyFieldTitle));
    m_key->setAccessibleName(qs(c.keyFieldTitle));
    m_keyStatus->setText(qs(c.keyStatusText));
    if (!c.keyStatusSymbol.empty()) m_keyStatusSymbol->setSymbolName(c.keyStatusSymbol);
    m_keyStatusSymbol->setTone(c.hasStoredKey ? Tone::teal : Tone::secondary);
    m_removeKey->setText(qs(c.removeKeyLabel));
    m_removeKey->setVisible(c.showsRemoveKey);

    m_stepperTitle->setText(qs(c.stepperTitle));
    m_tokensDown->setEnabled(c.canDecrementTokens);
    m_tokensUp->setEnabled(c.canIncrementTokens);
    m_tokensDown->setAccessibleName(qs(c.stepperTitle));
    m_tokensUp->setAccessibleName(qs(c.stepperTitle));

    m_pathHintsLabel->setText(qs(c.pathHintsLabel));
    m_pathHints->setAccessibleName(qs(c.pathHintsLabel));
    {
        const QSignalBlocker quiet(m_pathHints);
        m_pathHints->setChecked(c.includesPathHints);
    }
    m_note->setText(qs(c.privacyNote));

    m_warningRow->setVisible(c.warning.has_value());
    m_warning->setText(qs(c.warning.value_or(std::string())));

    m_footerNote->setText(qs(c.footerNote));
    m_cancel->setText(qs(c.cancelLabel));
    m_save->setText(qs(c.saveLabel));

    setFixedSize(c.width, c.height);
    updateGeometry();
    m_form->update();
}

void AISettingsSheet::save() {
    const AdvisorSettings before = AdvisorSettings::of(m_advisor);
    // The provider through its choice, so the advisor reads that provider's stored-key flag and
    // keeps the address typed for the one it leaves; then the draft's values as shown.
    m_advisor.selectAIProvider(m_draft->aiProvider());
    m_advisor.setAIModel(m_draft->aiModel());
    m_advisor.setAIBaseURL(m_draft->aiBaseURL());
    m_advisor.setAIMaximumOutputTokens(m_draft->aiMaximumOutputTokens());
    m_advisor.setAIIncludesPathHints(m_draft->aiIncludesPathHints());
    std::string key = m_key->text().toStdString();
    m_advisor.saveAISettings(key);
    std::fill(key.begin(), key.end(), '\0');
    if (m_advisor.aiErrorMessage()) {
        // Refused: nothing was written, so the window goes on with what the settings file holds;
        // the draft and the field keep their values for another try.
        before.assignTo(m_advisor);
        return;
    }
    // Saved: the sheet is closing.
    m_key->clear();
}

void AISettingsSheet::removeKey() {
    const AIProviderKind provider = m_draft->aiProvider();
    bool removed = false;
    if (provider == m_advisor.aiProvider()) {
        m_advisor.removeAIKey();
        removed = !m_advisor.aiHasStoredKey();
    } else {
        // The key of a provider only chosen in the draft: the advisor removes it as its own for a
        // moment (it also forgets the key read this session), then goes back to what it held.
        const AdvisorSettings before = AdvisorSettings::of(m_advisor);
        m_advisor.selectAIProvider(provider);
        m_advisor.removeAIKey();
        removed = !m_advisor.aiHasStoredKey();
        before.assignTo(m_advisor);
    }
    // A refused removal keeps the key and shows the advisor's error.
    if (removed) m_draft->setAIHasStoredKey(false);
}

} // namespace quorvane::app
