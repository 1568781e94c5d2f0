/*
 * Builds the settings screen as a fixed-size view with one scrolling form, and keeps it in step
 * with the settings model and the update checker, both of which it owns. A click writes through
 * the model; the model's signals then lead to the refresh methods, which set the widgets from the
 * stored values. These methods use widgets that build() creates, so it has to run before them.
 * Changes that may alter the form's height end in fitForm, as the scroll area does not size the
 * form itself. A deletion runs only from the confirmation box.
 */
#include "app/features/settings/views/settings_view.h"

#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/design/abbreviated_date.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/ai_sheet_parts.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/shared/views/view_text.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"
#include "app/services/system_desktop_services.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

using ai_detail::FormCard;
using ai_detail::Tone;
using ai_detail::ToneLabel;

namespace {

// Caption style: 10 pt secondary; description style: 11 pt secondary.
constexpr int kSettingsSegmentHeight = 26;

// The colour-scheme picker's segment, in points.
struct AppearanceSegmentMetrics {
    int minimumWidth = 96;
    int symbolSize = 14;
    int symbolGap = 6;    // between the symbol and the title
    int sidePadding = 24; // both sides together
    double inset = 1.5;   // of the fill and the focus ring inside the segment
    double cornerRadius = 6;
    double focusRingWidth = 1.5;
    int focusRingLighter = 130; // the focus ring's indigo, lightened by this factor in percent
    // Thin veils over the track: white at 20 of 255 (about 8 %) on dark, black at 14 of 255 (about
    // 5 %) on light.
    QColor hoverDark = QColor(255, 255, 255, 20);
    QColor hoverLight = QColor(0, 0, 0, 14);
};
constexpr AppearanceSegmentMetrics kAppearanceSegment;

// The literal is both key and fallback, so a text without an entry shows in German as written.
QString settingsLookup(const char* text) { return qs(QVStrings::text(text, text)); }

// A wrapped label's height depends on its width, so whoever changes the text later has to call
// fitForm.
ToneLabel* settingsCaption(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, parent);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// Hands the row's layout back through `layout`. The section builders reuse one variable for
// several rows, so a row must be filled before the next call replaces the pointer. With a null
// parent the row belongs to nobody until it is added to a card's layout.
QWidget* settingsFormRow(QWidget* parent, QBoxLayout*& layout, bool vertical, int padding = 7) {
    auto* row = new QWidget(parent);
    row->setProperty("formRow", true);
    if (vertical) {
        layout = new QVBoxLayout(row);
        layout->setSpacing(4);
    } else {
        layout = new QHBoxLayout(row);
        layout->setSpacing(10);
    }
    layout->setContentsMargins(0, padding, 0, padding);
    return row;
}

// Leaves the toggle unchecked and unconnected: the caller connects it, and refreshSettings sets
// its state. The object name has to be plain Latin-1.
QCheckBox* settingsToggle(const char* title, const char* name, QWidget* parent) {
    auto* toggle = new QCheckBox(settingsLookup(title), parent);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setFont(fontFor(TextRole::sheetFormRow));
    return toggle;
}

} // namespace

namespace settings_detail {

// Copies the tag and symbol, so the button does not depend on the segment it was made from.
AppearanceSegmentButton::AppearanceSegmentButton(const AppearanceSegment& segment, QWidget* parent)
    : QAbstractButton(parent), m_tag(segment.tag), m_symbol(segment.symbol) {
    setObjectName(QStringLiteral("appearanceSegment-") + qs(segment.tag));
    setText(qs(segment.title));
    setAccessibleName(text());
    setCheckable(true);
    // Takes focus by the Tab key only, so a mouse click does not leave the focus ring on the
    // segment.
    setFocusPolicy(Qt::TabFocus);
    setFont(fontFor(TextRole::sheetFormRow));
}

// Symbol, gap and padding add 14 + 6 + 24 = 44 to the title's width. A title of 40 would need 84
// and gets the minimum of 96; one of 60 gets 104.
QSize AppearanceSegmentButton::sizeHint() const {
    const AppearanceSegmentMetrics& m = kAppearanceSegment;
    const QFontMetrics metrics(font());
    return {std::max(m.minimumWidth, metrics.horizontalAdvance(text()) + m.symbolSize + m.symbolGap + m.sidePadding),
            kSettingsSegmentHeight};
}

void AppearanceSegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    const AppearanceSegmentMetrics& m = kAppearanceSegment;
    // The inset leaves room for the focus ring: its pen of 1.5 reaches 0.75 beyond this box, which
    // still lies inside the widget and is not clipped.
    const QRectF box = QRectF(rect()).adjusted(m.inset, m.inset, -m.inset, -m.inset);
    const double radius = m.cornerRadius;
    QColor ink = primaryForeground(scheme);
    // The checked look is tested first, so a selected segment shows no hover veil. The title turns
    // white because it then stands on indigo in both schemes.
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, AppTheme::indigo());
        ink = Qt::white;
    } else if (underMouse() || isDown()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, scheme == ColorScheme::dark ? m.hoverDark : m.hoverLight);
    }
    // Drawn after the fill so that it stays on top, and in a lighter indigo so that it is visible
    // on a checked segment too. The painter still has its default empty brush, so only the outline
    // appears.
    if (hasFocus()) {
        painter.setPen(QPen(AppTheme::indigo().lighter(m.focusRingLighter), m.focusRingWidth));
        painter.drawRoundedRect(box, radius, radius);
    }
    const QFontMetrics metrics(font());
    // Symbol and title are centred as one block. With a width of 96 and a title of 40 the block is
    // 60 wide, so the symbol starts at 18 and the title at 18 + 14 + 6 = 38.
    const int total = m.symbolSize + m.symbolGap + metrics.horizontalAdvance(text());
    const int left = (width() - total) / 2;
    painter.setPen(ink);
    painter.setFont(symbolFont(m.symbolSize));
    painter.drawText(QRect(left, 0, m.symbolSize, height()), Qt::AlignCenter, Symbols::text(m_symbol));
    painter.setFont(font());
    // The rectangle reaches past the right edge of the widget. With left alignment that does no
    // harm, and it keeps rounding in the measured width from cutting the title short.
    painter.drawText(QRect(left + m.symbolSize + m.symbolGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

} // namespace settings_detail

namespace {

// The track behind the three segments.
class SettingsSegmentTrack final : public QWidget {
public:
    explicit SettingsSegmentTrack(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("appearancePicker"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = colorSchemeOf(this);
        QPainterPath path;
        // The corner radius is one more than that of the segment fills, because the track encloses
        // them with a small margin.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(path, scheme == ColorScheme::dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f)
                                                           : QColor::fromRgbF(0.91f, 0.92f, 0.94f));
    }
};

} // namespace

// A null `updates.desktop` selects the system's services. The pointer is not owned, so a service
// passed in has to outlive this view.
SettingsView::SettingsView(LocalDataServices services, SettingsUpdateServices updates, QWidget* parent)
    : QWidget(parent), m_desktop(updates.desktop ? updates.desktop : &systemDesktopServices()) {
    // The checker takes its copy of the settings pointer here, before `services` is moved into the
    // model two lines down. In the other order it would receive a null pointer.
    m_checker = std::make_unique<UpdateChecker>(std::move(updates.baseURL), std::move(updates.http), services.settings,
                                                std::move(updates.runningVersion));
    m_model = std::make_unique<SettingsScreenModel>(std::move(services));
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(kWidth, kHeight);
    build();
    connect(m_model.get(), &SettingsScreenModel::settingsChanged, this, &SettingsView::refreshSettings);
    connect(m_model.get(), &SettingsScreenModel::statusChanged, this, &SettingsView::refreshStatus);
    connect(m_model.get(), &SettingsScreenModel::pendingDeletionChanged, this, &SettingsView::presentConfirmation);
    connect(m_checker.get(), &UpdateChecker::availableUpdateChanged, this, &SettingsView::refreshAvailableUpdate);
    // Only notes the outcome; checkFinished puts it on screen. This relies on the checker having
    // set or cleared its available update before the signal, and on checkFinished coming after it.
    connect(m_checker.get(), &UpdateChecker::checkSucceeded, this, [this] {
        m_lastUpdatePhase =
            m_checker->availableUpdate() ? UpdateCheckPhase::updateAvailable : UpdateCheckPhase::upToDate;
        // Drops the failure of an overlapping earlier check, so it cannot stand beside this
        // success.
        m_lastUpdateFailure.reset();
    });
    // Counterpart of the success handler: the outcome reported last wins, whichever press it
    // belongs to.
    connect(m_checker.get(), &UpdateChecker::checkFailed, this, [this](const UpdateCheckFailure& failure) {
        m_lastUpdatePhase = UpdateCheckPhase::failed;
        m_lastUpdateFailure = failure;
    });
    connect(m_checker.get(), &UpdateChecker::checkFinished, this, [this] {
        // Overlapping presses: the line says "running" until the last check ends, then its outcome.
        if (m_checker->checksInFlight() > 0) return;
        // Takes the outcome and empties its store, so the next run starts without one. With two
        // presses where the first fails and the second succeeds, the first finish returns above
        // because one check is in flight; the second shows "Quorvane ist aktuell." Had no outcome
        // been noted, the phase would become empty and the line would disappear.
        m_updatePhase = std::exchange(m_lastUpdatePhase, std::nullopt);
        m_updateFailure = std::exchange(m_lastUpdateFailure, std::nullopt);
        refreshUpdateCheckLine();
    });
    // Signals report changes only, so the first state is fetched by hand. This also hides the
    // status, update and check rows, which build() leaves visible.
    refreshSettings();
    refreshStatus();
    refreshAvailableUpdate();
    refreshUpdateCheckLine();
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Polished only now: the style may have changed what the texts measure.
    fitForm();
}

SettingsView::~SettingsView() {
    // The box is opened on the window, not on this view, and may still be there when the view
    // goes. Its finished handler uses m_model, which is destroyed before QObject's own destructor
    // would drop the connection.
    if (m_confirmation) m_confirmation->disconnect(this);
}

// Returns the holder around header and card, so a caller can hide both together, and hands the
// card's layout back through `cardLayout`. A null header leaves the card without a title. The
// holder gets its parent when it is added to the form.
QWidget* SettingsView::section(QVBoxLayout* form, const char* header, QVBoxLayout*& cardLayout) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (header) {
        auto* title = new ToneLabel(TextRole::sheetRowTitle, Tone::secondary, holder);
        title->setText(settingsLookup(header));
        title->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(title);
    }
    auto* card = new FormCard(holder);
    cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 4, 14, 4);
    cardLayout->setSpacing(0);
    layout->addWidget(card);
    form->addWidget(holder);
    return holder;
}

void SettingsView::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // fitForm sets the form's size itself; a resizable widget would be adjusted to the viewport by
    // the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form is taller than the window: a bar that never comes and goes keeps the width its
    // wrapped texts are measured at (fitForm).
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsForm"));
    content->setAutoFillBackground(false);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 18, 20, 18);
    form->setSpacing(16);
    // The order of these calls is the order on screen. Each one also creates widgets that the
    // refresh methods use without a null check.
    buildAppearanceSection(form);
    buildUpdatesSection(form);
    buildVerificationSection(form);
    buildHintsSection(form);
    buildLocalDataSection(form);
    buildStatusSection(form);
    buildFooterSection(form);
    form->addStretch(1);

    // Has to come before fitForm, which finds the form through the scroll area. From here on the
    // scroll area owns it.
    m_scroll->setWidget(content);
    fitForm();
}

// Appearance: the colour-scheme picker.
void SettingsView::buildAppearanceSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    section(form, "Darstellung", card);
    QWidget* appearanceRow = settingsFormRow(nullptr, row, false);
    auto* pickerTitle = new ToneLabel(TextRole::sheetFormRow, Tone::primary, appearanceRow);
    pickerTitle->setText(settingsLookup("Farbschema"));
    auto* track = new SettingsSegmentTrack(appearanceRow);
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(1, 1, 1, 1);
    segments->setSpacing(0);
    for (const AppearanceSegment& segment : appearanceSegments()) {
        auto* button = new settings_detail::AppearanceSegmentButton(segment, track);
        segments->addWidget(button);
        // Keyed by tag so that refreshSettings can match each button with the stored value.
        m_segments[segment.tag] = button;
        // The tag is copied into the handler, because the segment belongs to a temporary list that
        // is gone after the loop.
        connect(button, &QAbstractButton::clicked, this,
                [this, tag = segment.tag] { m_model->setAppearanceRawValue(tag); });
    }
    row->addWidget(pickerTitle);
    row->addStretch(1);
    row->addWidget(track);
    card->addWidget(appearanceRow);
}

// Updates: automatic installation, a check on demand with its outcome, the release on offer.
void SettingsView::buildUpdatesSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    section(form, "Aktualisierungen", card);
    QWidget* updateRow = settingsFormRow(nullptr, row, true);
    m_automaticUpdates = settingsToggle("Updates automatisch installieren", "automaticUpdatesToggle", updateRow);
    // `clicked` reports only what the user does. `toggled` would also fire when refreshSettings
    // sets the state, and would write the value straight back to the store.
    connect(m_automaticUpdates, &QCheckBox::clicked, this, [this](bool on) { m_model->setAutomaticUpdates(on); });
    m_updatesCaption = settingsCaption(QString(), updateRow);
    m_updatesCaption->setObjectName(QStringLiteral("automaticUpdatesCaption"));
    row->addWidget(m_automaticUpdates);
    row->addWidget(m_updatesCaption);
    card->addWidget(updateRow);
    QWidget* checkRow = settingsFormRow(nullptr, row, false, 5);
    // Every press is a new forced check, also while one runs.
    auto* check = new SheetButton(settingsLookup("Nach Updates suchen"), SheetButton::Style::bordered, checkRow);
    check->setObjectName(QStringLiteral("checkForUpdatesButton"));
    connect(check, &QAbstractButton::clicked, this, &SettingsView::startUpdateCheck);
    row->addWidget(check);
    row->addStretch(1);
    card->addWidget(checkRow);
    // How the checks from here stand: running, up to date, or why the last one failed.
    m_updateCheckRow = settingsFormRow(nullptr, row, false, 5);
    m_updateCheckRow->setObjectName(QStringLiteral("updateCheckRow"));
    row->setSpacing(6);
    m_updateCheckSymbol =
        ToneLabel::symbol("arrow.triangle.2.circlepath", 13, QFont::Normal, Tone::secondary, m_updateCheckRow);
    m_updateCheckSymbol->setObjectName(QStringLiteral("updateCheckSymbol"));
    m_updateCheckText = new ToneLabel(TextRole::sheetBody, Tone::secondary, m_updateCheckRow);
    m_updateCheckText->setObjectName(QStringLiteral("updateCheckText"));
    m_updateCheckText->setWordWrap(true);
    // Aligned to the top, so the symbol stays beside the first line when a long failure wraps.
    row->addWidget(m_updateCheckSymbol, 0, Qt::AlignTop);
    row->addWidget(m_updateCheckText, 1);
    card->addWidget(m_updateCheckRow);
    // Follows the checker's available update alone, apart from the line above. An offer found
    // earlier can therefore stay visible while a later check runs or has failed.
    m_availableUpdateRow = settingsFormRow(nullptr, row, false, 5);
    m_availableUpdateRow->setObjectName(QStringLiteral("availableUpdateRow"));
    row->setSpacing(6);
    row->addWidget(ToneLabel::symbol("arrow.down.circle.fill", 13, QFont::Normal, Tone::teal, m_availableUpdateRow));
    m_availableUpdateText = new ToneLabel(TypeScale::text.medium(), Tone::teal, m_availableUpdateRow);
    m_availableUpdateText->setObjectName(QStringLiteral("availableUpdateText"));
    row->addWidget(m_availableUpdateText);
    row->addStretch(1);
    auto* download =
        new SheetButton(settingsLookup("Download öffnen"), SheetButton::Style::plain, m_availableUpdateRow);
    download->setObjectName(QStringLiteral("downloadLink"));
    download->setTint(AppTheme::indigo());
    // The release is read at the moment of the click instead of being captured here, so the button
    // opens the one then on offer, and does nothing if there is none.
    connect(download, &QAbstractButton::clicked, this, [this] {
        // Only an http(s) address reaches the desktop: the feed is not signed.
        if (const auto& release = m_checker->availableUpdate()) m_desktop->openWebURL(release->downloadURL);
    });
    row->addWidget(download);
    card->addWidget(m_availableUpdateRow);
}

// The duplicate check's depth while scanning, with the chosen depth's description.
void SettingsView::buildVerificationSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    section(form, "Duplikatprüfung beim Scan", card);
    QWidget* depthRow = settingsFormRow(nullptr, row, false);
    auto* depthTitle = new ToneLabel(TextRole::sheetFormRow, Tone::primary, depthRow);
    depthTitle->setText(settingsLookup("Prüftiefe"));
    auto* options = new QVBoxLayout;
    options->setSpacing(4);
    // Keeps the radio buttons exclusive but does not own them; they are children of the row.
    // refreshSettings has to lift the exclusivity for a moment when no option applies.
    m_depthGroup = new QButtonGroup(this);
    for (const VerificationDepthOption& option : verificationDepthOptions()) {
        auto* radio = new QRadioButton(qs(option.title), depthRow);
        radio->setObjectName(QStringLiteral("depthOption-") + qs(option.tag));
        radio->setFont(fontFor(TextRole::sheetFormRow));
        m_depthGroup->addButton(radio);
        m_depthOptions[option.tag] = radio;
        options->addWidget(radio);
        // Choosing an option writes at once; the description below follows when the store's change
        // signal reaches refreshSettings.
        connect(radio, &QAbstractButton::clicked, this,
                [this, tag = option.tag] { m_model->setVerificationDepthRawValue(tag); });
    }
    row->addWidget(depthTitle, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addLayout(options);
    card->addWidget(depthRow);
    // A row of its own gives the description the card's full width instead of the space left
    // beside the title.
    QWidget* descriptionRow = settingsFormRow(nullptr, row, true);
    m_depthDescription = new ToneLabel(TextRole::sheetBody, Tone::secondary, descriptionRow);
    m_depthDescription->setObjectName(QStringLiteral("depthDescription"));
    m_depthDescription->setWordWrap(true);
    row->addWidget(m_depthDescription);
    card->addWidget(descriptionRow);
}

// Hints: whether cold data shows as an optional hint.
void SettingsView::buildHintsSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    section(form, "Hinweise", card);
    QWidget* hintsRow = settingsFormRow(nullptr, row, true);
    m_coldData = settingsToggle("Kalte Daten als optionalen Hinweis anzeigen", "coldDataToggle", hintsRow);
    // Uses `clicked` for the same reason as the update toggle: a state set by refreshSettings must
    // not be written back.
    connect(m_coldData, &QCheckBox::clicked, this,
            [this](bool on) { m_model->setIncludesColdDataRecommendations(on); });
    row->addWidget(m_coldData);
    row->addWidget(settingsCaption(
        settingsLookup("Standardmäßig bleiben lange unveränderte Dateien aus der Ergebnisansicht. Aktiviert "
                       "erscheinen sie getrennt von ausführbaren Bereinigungen im Bereich „Hinweise“."),
        hintsRow));
    card->addWidget(hintsRow);
}

// Local data: a row for each kind of data that can be deleted.
void SettingsView::buildLocalDataSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    section(form, "Lokale Daten", card);
    // The handlers made in addDataRow keep copies of what they need, since this list of rows ends
    // with the loop.
    for (const LocalDataRow& dataRow : localDataRows()) addDataRow(card, dataRow);
}

// The status line of the last deletion.
void SettingsView::buildStatusSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    // The holder is kept so that the whole card disappears while there is no status; hiding only
    // the row would leave an empty card.
    m_statusSection = section(form, nullptr, card);
    m_statusSection->setObjectName(QStringLiteral("statusSection"));
    QWidget* statusRow = settingsFormRow(nullptr, row, false);
    row->setSpacing(6);
    // The success look is a placeholder: refreshStatus sets symbol, tone and text before the
    // section is shown with a status.
    m_statusSymbol = ToneLabel::symbol("checkmark.circle.fill", 13, QFont::Normal, Tone::teal, statusRow);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    m_statusText = new ToneLabel(TextRole::sheetFormRow, Tone::teal, statusRow);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setWordWrap(true);
    row->addWidget(m_statusSymbol, 0, Qt::AlignTop);
    row->addWidget(m_statusText, 1);
    card->addWidget(statusRow);
}

// The footer.
void SettingsView::buildFooterSection(QVBoxLayout* form) {
    QVBoxLayout* card = nullptr;
    QBoxLayout* row = nullptr;
    section(form, nullptr, card);
    QWidget* footerRow = settingsFormRow(nullptr, row, true);
    auto* footer = settingsCaption(
        settingsLookup("Alle Löschvorgänge bleiben lokal und müssen bestätigt werden. Das Entfernen des "
                       "Scan-Verlaufs verändert keine Dateien und leert nicht den Papierkorb."),
        footerRow);
    footer->setObjectName(QStringLiteral("footerCaption"));
    row->addWidget(footer);
    card->addWidget(footerRow);
}

// Has to be called after a text that can wrap has changed and after a row is shown or hidden;
// otherwise lines are cut off or a gap remains. Needs the form to be set on the scroll area
// already.
void SettingsView::fitForm() {
    // The form's height for the one width it ever has, so wrapped texts get every line they need
    // and nothing is stretched.
    QWidget* content = m_scroll->widget();
    // Calculated from the fixed window width and the bar's size hint, not read from the viewport,
    // which has no final size before the view is first laid out.
    const int width = kWidth - m_scroll->verticalScrollBar()->sizeHint().width();
    // Every nested layout drops its cached measures now, not when its posted request comes round.
    for (QLayout* nested : content->findChildren<QLayout*>()) nested->invalidate();
    QLayout* layout = content->layout();
    layout->invalidate();
    // As long as a wrapped label is in the form, its height depends on the width and is asked for
    // at exactly this one. The plain size hint would measure the labels at a width of their own
    // choosing.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    content->setFixedSize(width, height);
}

// Builds one row with title and detail on the left and the button on the right. The layout is made
// here because it nests a column of texts, which settingsFormRow does not offer.
void SettingsView::addDataRow(QVBoxLayout* card, const LocalDataRow& dataRow) {
    auto* row = new QWidget;
    row->setProperty("formRow", true);
    // The action's wire name makes the object names unique: scan history gives
    // "dataRow-scanHistory", "dataDetail-scanHistory" and "deleteButton-scanHistory".
    row->setObjectName(QStringLiteral("dataRow-") + qs(std::string(toWire(dataRow.action))));
    auto* layout = new QHBoxLayout(row);
    // Comes to 7 above and below, the same as the default padding of settingsFormRow.
    layout->setContentsMargins(0, 3 + 4, 0, 3 + 4);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new ToneLabel(TypeScale::body.demiBold(), Tone::primary, row);
    title->setText(qs(dataRow.title));
    auto* detail = settingsCaption(qs(dataRow.detail), row);
    detail->setObjectName(QStringLiteral("dataDetail-") + qs(std::string(toWire(dataRow.action))));
    texts->addWidget(title);
    texts->addWidget(detail);
    // Shown as it stands: the row's word is not looked up.
    auto* button = new SheetButton(qs(dataRow.buttonWord), SheetButton::Style::plain, row);
    button->setObjectName(QStringLiteral("deleteButton-") + qs(std::string(toWire(dataRow.action))));
    button->setDestructive(true);
    // Only asks: the request marks the deletion as pending, and that signal opens the
    // confirmation.
    connect(button, &QAbstractButton::clicked, this,
            [this, action = dataRow.action] { m_model->requestDeletion(action); });
    layout->addLayout(texts, 1);
    layout->addWidget(button, 0, Qt::AlignTop);
    card->addWidget(row);
}

// The change signal does not say which setting changed, so every control is set anew from the
// store. Setting a check state emits no `clicked`, so nothing is written back.
void SettingsView::refreshSettings() {
    const auto appearance = m_model->selectedAppearance();
    for (auto& [tag, button] : m_segments) {
        AppAppearance segment{};
        // Tag and stored value are compared as parsed values. Without a valid stored value the
        // first test fails for each button and none is checked.
        button->setChecked(appearance && fromWire(tag, segment) && segment == *appearance);
        button->update();
    }
    // No option is checked for a stored value no option carries.
    const std::string depth = m_model->verificationDepthRawValue();
    // An exclusive group refuses to uncheck its current button, so the old choice would remain for
    // an unknown value. With the exclusivity lifted, a stored "deep" leaves all three options
    // unchecked; afterwards it is restored for the next click.
    m_depthGroup->setExclusive(false);
    for (auto& [tag, radio] : m_depthOptions) radio->setChecked(tag == depth);
    m_depthGroup->setExclusive(true);
    m_depthDescription->setText(qs(m_model->verificationDepthDescription()));
    m_automaticUpdates->setChecked(m_model->automaticUpdates());
    m_updatesCaption->setText(qs(automaticUpdatesCaption(m_model->automaticUpdates())));
    m_coldData->setChecked(m_model->includesColdDataRecommendations());
    // The description and caption differ in length.
    fitForm();
}

void SettingsView::refreshStatus() {
    const auto& status = m_model->status();
    // isVisibleTo asks whether the section would show once this view does. isVisible is false for
    // everything before the window opens, so a section not yet hidden would be taken for hidden.
    if (m_statusSection->isVisibleTo(this) != status.has_value()) {
        m_statusSection->setVisible(status.has_value());
        fitForm();
    }
    // The hidden section keeps its old text; the next status overwrites symbol, tone and text
    // before they matter.
    if (!status) return;
    const Tone tone = status->isError ? Tone::amber : Tone::teal;
    m_statusSymbol->setSymbolName(status->isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill");
    m_statusSymbol->setTone(tone);
    m_statusText->setTone(tone);
    m_statusText->setText(qs(statusText(*status)));
    // A second fit, because the new text may wrap into more or fewer lines even when the section
    // was visible all along.
    fitForm();
    // The line appears below the rows that caused it: bring it into view once it is laid out.
    QTimer::singleShot(0, this, [this] {
        if (m_statusSection->isVisible()) m_scroll->ensureWidgetVisible(m_statusSection, 0, 12);
    });
}

void SettingsView::refreshAvailableUpdate() {
    const auto& release = m_checker->availableUpdate();
    // Compared through isVisibleTo for the same reason as in refreshStatus: this also runs before
    // the view is shown.
    if (m_availableUpdateRow->isVisibleTo(this) != release.has_value()) {
        m_availableUpdateRow->setVisible(release.has_value());
        fitForm();
    }
    if (!release) return;
    // The arguments fill the placeholders in order, version first and then the date. The label
    // does not wrap, so a new text keeps the row's height and needs no further fit.
    m_availableUpdateText->setText(qs(QVStrings::format(
        "Version %@ ist verfügbar (erschienen %@)", "Version %@ ist verfügbar (erschienen %@)",
        {release->version, abbreviatedDate(release->releasedAt, interfaceDateLocale()).toStdString()})));
}

void SettingsView::startUpdateCheck() {
    // Set before the check starts. If the checker finished at once, setting it afterwards would
    // cover the outcome with "running".
    m_updatePhase = UpdateCheckPhase::running;
    m_updateFailure.reset();
    refreshUpdateCheckLine();
    m_checker->checkForUpdates(true);
}

void SettingsView::refreshUpdateCheckLine() {
    // No phase means that no check from this screen has anything to report. An available update
    // also yields no line, since its own row names it.
    const std::optional<UpdateCheckLine> line =
        m_updatePhase ? updateCheckLine(*m_updatePhase, m_updateFailure) : std::nullopt;
    if (line) {
        // Amber for a failure, grey while running, teal for up to date. The phase may be
        // dereferenced here because a line exists only when there is one.
        const Tone tone = line->isError                                ? Tone::amber
                          : m_updatePhase == UpdateCheckPhase::running ? Tone::secondary
                                                                       : Tone::teal;
        m_updateCheckSymbol->setSymbolName(line->symbol);
        m_updateCheckSymbol->setTone(tone);
        m_updateCheckText->setTone(tone);
        m_updateCheckText->setText(qs(line->text));
    }
    // Visibility is set after the text, so the row never appears with the words of an earlier
    // check.
    m_updateCheckRow->setVisible(line.has_value());
    // A failure's line may wrap.
    fitForm();
}

void SettingsView::presentConfirmation() {
    const auto pending = m_model->pendingDeletion();
    // The signal also comes when a pending deletion is dropped, and then there is nothing to ask.
    // While a box is open no second one is created.
    if (!pending || m_confirmation) return;
    const LocalDataAlert alert = localDataAlert(*pending);
    // The box's handler gets its own copy, so it runs the deletion its text describes even if the
    // model's pending one has changed or been cleared by then.
    const LocalDataDeletion deletion = *pending;
    QMessageBox* box = openCleanupConfirmation(window(), QStringLiteral("settingsConfirmation"), qs(alert.title),
                                               qs(alert.message), settingsLookup("Abbrechen"), qs(alert.primaryButton),
                                               this, nullptr, [this, deletion] { m_model->perform(deletion); });
    // Remembered for the check above and for the destructor, which cuts the box's connections to
    // this view.
    m_confirmation = box;
    // However it closes, nothing is pending any more.
    connect(box, &QDialog::finished, this, [this] { m_model->dismissPendingDeletion(); });
}

} // namespace quorvane::app
