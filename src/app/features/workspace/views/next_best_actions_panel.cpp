/*
 * Shows two cards side by side, cleanup actions and advisories, each with a painted header above a
 * list or a centred placeholder. Model signals don't touch the widgets directly: they request a
 * queued refresh, which derives the card's content from the view model, hands the rows to the
 * list, lays out the header and repaints. Painting uses only that stored content and the boxes
 * left by the last layout, so relayout() has to follow every change of content or size. The
 * cleanup card also has a cheaper path that recomputes just the selection, chosen by a flag at the
 * time the queued refresh runs.
 */
#include "app/features/workspace/views/next_best_actions_panel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/views/action_list_view.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

constexpr double kPanelCornerRadius = 16;
constexpr double kPanelPadding = 14;
constexpr double kGroupSpacing = 8;

QColor panelSeparatorColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
}

// The separator fills the single row at headerHeight and stops one short of each side, so it
// doesn't cross the card's outline. The lists start one below it for that reason.
void paintCard(QPainter& painter, const QWidget& card, double headerHeight) {
    const ColorScheme scheme = colorSchemeOf(&card);
    painter.setRenderHint(QPainter::Antialiasing, true);
    AppTheme::surfaceCard(painter, QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), scheme, kPanelCornerRadius);
    painter.fillRect(QRectF(1, headerHeight, card.width() - 2, 1), panelSeparatorColor(scheme));
}

// The title column of a card's header: title over subtitle, 2 apart, centred in the header.
void paintTitle(QPainter& painter, const QRectF& box, const std::string& title, const std::string& subtitle,
                ColorScheme scheme) {
    const QFont titleFont = fontFor(TypeScale::heading.demiBold());
    const QFont subtitleFont = fontFor(TypeScale::note);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // With a title 20 high and a subtitle 14 high the block is 36; in a box centred at 28 the
    // title starts at 10 and the subtitle at 32. An empty subtitle still counts, so the title
    // doesn't move when the cleanup card puts its summary on that line.
    const double block = titleMetrics.height() + 2 + subtitleMetrics.height();
    double y = box.center().y() - block / 2;
    painter.setFont(titleFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(box.left(), y, box.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(qs(title), Qt::ElideRight, box.width()));
    y += titleMetrics.height() + 2;
    painter.setFont(subtitleFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(QRectF(box.left(), y, box.width(), subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(qs(subtitle), Qt::ElideRight, box.width()));
}

// A symbol (or the turning indicator), a title and a wrapped explanation, centred in the area.
void paintPlaceholder(QPainter& painter, const QRectF& area, const std::optional<std::string>& symbol,
                      const QColor& symbolColor, std::optional<int> spinnerAngle, const std::string& title,
                      const std::string& explanation, double spacing, double maxTextWidth, ColorScheme scheme) {
    const QFont titleFont = fontFor(TypeScale::body.demiBold());
    const QFont explanationFont = fontFor(TypeScale::note);
    // The explanation keeps the panel padding on both sides: an area 400 wide with a limit of 560
    // gives 372. A very narrow area gives 0, not a negative width.
    const double textWidth = std::max(0.0, std::min(maxTextWidth, area.width() - 2 * kPanelPadding));
    // Only the height of this measurement is used, to find how tall the wrapped text becomes. The
    // 1000 is just room to wrap into. Font, width and wrap flag have to match the drawing below,
    // or the block is centred for the wrong height.
    const QRectF explanationBounds =
        QFontMetricsF(explanationFont)
            .boundingRect(QRectF(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, qs(explanation));
    const double iconHeight = 24;
    const double titleHeight = QFontMetricsF(titleFont).height();
    // Icon, title and explanation are centred as one block. The icon's 24 are reserved even when
    // neither spinner nor symbol is drawn, so the text keeps its place.
    const double block = iconHeight + spacing + titleHeight + spacing + explanationBounds.height();
    double y = area.center().y() - block / 2;
    const QRectF icon(area.center().x() - 12, y, 24, iconHeight);
    // An angle takes precedence: a caller may pass both, and the symbol is then left out.
    if (spinnerAngle) {
        drawSpinner(painter, icon, *spinnerAngle, secondaryForeground(scheme));
    } else if (symbol) {
        drawSymbol(painter, icon, *symbol, 22, symbolColor);
    }
    y += iconHeight + spacing;
    painter.setFont(titleFont);
    painter.setPen(primaryForeground(scheme));
    // The title stays on one line and is elided, while the explanation may wrap.
    painter.drawText(QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignCenter,
                     QFontMetricsF(titleFont).elidedText(qs(title), Qt::ElideRight, area.width() - 2 * kPanelPadding));
    y += titleHeight + spacing;
    painter.setFont(explanationFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(QRectF(area.center().x() - textWidth / 2, y, textWidth, explanationBounds.height()),
                     int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap), qs(explanation));
}

// The parent owns the returned button. With tab focus only, a mouse click doesn't pull the
// keyboard focus away from the list.
SheetButton* smallButton(const std::string& text, SheetButton::Style style, const char* name, QWidget* parent) {
    auto* button = new SheetButton(qs(text), style, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QueuedRefresh::QueuedRefresh(QObject* parent, std::function<void()> refresh)
    : QObject(parent), m_refresh(std::move(refresh)) {}

// Merges a burst of requests into one refresh. The first posts a call to the event loop, and those
// that follow before it runs find the flag set and return: three model signals in a row cost one
// refresh. It also means the refresh runs after the emitting code has returned, not in the middle
// of it.
void QueuedRefresh::request() {
    if (m_pending) return;
    m_pending = true;
    // With this object as the context, Qt drops the posted call if the object is destroyed first,
    // so the callback can't run on a deleted panel.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the callback, so a request made during the refresh posts another one.
            // Cleared afterwards, that request would be lost.
            m_pending = false;
            m_refresh();
        },
        Qt::QueuedConnection);
}

// --- Cleanup actions ---

CleanupActionsPanel::CleanupActionsPanel(WorkspaceViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("cleanupActionsPanel"));
    m_listModel = new ActionListModel(this);
    m_list = new ActionListView(m_listModel, this);
    m_list->setObjectName(QStringLiteral("cleanupActionsList"));
    m_all = smallButton(QVStrings::text("Alle", "Alle"), SheetButton::Style::bordered, "selectAllButton", this);
    m_none = smallButton(QVStrings::text("Keine", "Keine"), SheetButton::Style::bordered, "selectNoneButton", this);
    m_duplicates = smallButton(QVStrings::text("Duplikate bereinigen", "Duplikate bereinigen"),
                               SheetButton::Style::prominent, "quickCleanupButton", this);
    // Has to precede the measuring below, so that both sizes are taken with the symbol in place.
    m_duplicates->setSymbol("square.on.square");
    m_duplicates->setTint(AppTheme::indigo());
    // Both faces' sizes, measured once: a narrow card shows the symbol alone.
    m_duplicatesTitle = m_duplicates->text();
    m_duplicatesFullSize = m_duplicates->sizeHint();
    m_duplicates->setText(QString());
    m_duplicatesSymbolSize = m_duplicates->sizeHint();
    // Puts the title back after the symbol-only measurement; relayout() decides later which face
    // is shown.
    m_duplicates->setText(m_duplicatesTitle);
    m_duplicates->setAccessibleName(m_duplicatesTitle);
    m_plan = smallButton(QVStrings::text("Plan prüfen", "Plan prüfen"), SheetButton::Style::prominent,
                         "batchPlanButton", this);
    m_plan->setTint(AppTheme::indigo());

    // The header buttons change only the shared selection state. The card follows when
    // selectionChanged comes back, so a selection made elsewhere is shown by the same path.
    connect(m_all, &QAbstractButton::clicked, this, [this] { m_model.actionSelection().selectAllActions(); });
    connect(m_none, &QAbstractButton::clicked, this, [this] { m_model.actionSelection().setSelectedActionIDs({}); });
    connect(m_duplicates, &QAbstractButton::clicked, this,
            [this] { m_model.actionSelection().setIsQuickCleanupPresented(true); });
    connect(m_plan, &QAbstractButton::clicked, this,
            [this] { m_model.actionSelection().setIsBatchPlanPresented(true); });
    connect(m_list, &ActionListView::toggleRequested, this, [this](int row) {
        // A row may carry no action, and the request is then ignored.
        if (const auto& action = m_listModel->row(row).action) m_model.actionSelection().toggleAction(*action);
    });
    connect(m_list, &ActionListView::detailsRequested, this, [this](int row) {
        if (const auto& action = m_listModel->row(row).action) m_model.actionSelection().setPresentedAction(*action);
    });

    // The flag is read when the queued call runs, not when it was requested. If a selection change
    // and a new snapshot arrive before that, the snapshot has cleared the flag and one full
    // refresh covers both.
    m_refresh = new QueuedRefresh(this, [this] {
        if (m_selectionOnly)
            refreshSelection();
        else
            refresh();
    });
    // What the card shows: the snapshot's actions, the scan's running state and the selection. A
    // progress tick matters only to the status line while a scan runs with nothing listed.
    auto full = [this] {
        // Must be cleared even when a refresh is already pending, since request() then does
        // nothing and the flag alone turns the pending pass into a full one.
        m_selectionOnly = false;
        m_refresh->request();
    };
    connect(&m_model.scanSession(), &ScanSession::snapshotReplaced, m_refresh, full);
    connect(&m_model.scanSession(), &ScanSession::runStateChanged, m_refresh, full);
    connect(&m_model.scanSession(), &ScanSession::progressChanged, this, &CleanupActionsPanel::onProgress);
    // Leaves the flag as it is. Setting it here would downgrade a full refresh that is already
    // waiting, and the new snapshot's rows would not be derived.
    connect(&m_model.actionSelection(), &ActionSelection::selectionChanged, m_refresh,
            [this] { m_refresh->request(); });
    // Called directly, not queued, so the card has content and a layout before its first paint.
    refresh();
}

// Judges by the content derived last: once the status line with the progress indicator is gone,
// ticks cost no more than this test. While it is shown, ticks that come faster than the event loop
// turns are merged by the queue.
void CleanupActionsPanel::onProgress() {
    if (m_content.status && m_content.status->showsProgress) {
        m_selectionOnly = false;
        m_refresh->request();
    }
}

void CleanupActionsPanel::refresh() {
    // The depth is read on every refresh, not observed: a change in the settings shows at the next one.
    m_content = deriveCleanupActionsPanel(m_model, m_model.defaults().text(std::string(kVerificationDepthKey)));
    applyContent();
}

// Updates the selection-dependent parts of the existing content in place, without deriving the
// rest again. That holds only while the display-only state is the one the content was built with.
void CleanupActionsPanel::refreshSelection() {
    // The header is rebuilt here too, so it reads the depth as a full refresh would.
    if (isDisplayOnlyDepth(m_model.defaults().text(std::string(kVerificationDepthKey))) != m_content.displayOnly) {
        // The depth has crossed into or out of display-only, so the stored content as a whole is
        // out of date and is derived afresh.
        refresh();
        return;
    }
    applySelection(m_content, m_model);
    applyContent();
}

void CleanupActionsPanel::applyContent() {
    // Both refresh paths end here and fall back to the cheap one. A full pass has to be asked for
    // each time by clearing the flag.
    m_selectionOnly = true;
    m_all->setVisible(m_content.showsSelectionButtons);
    m_none->setVisible(m_content.showsSelectionButtons);
    m_all->setEnabled(m_content.allEnabled);
    m_none->setEnabled(m_content.noneEnabled);
    m_duplicates->setVisible(m_content.showsDuplicateCleanup);
    m_plan->setVisible(m_content.selectionSummary.has_value());
    m_listModel->setRows(m_content.rows);
    // An empty list is hidden so that it doesn't cover the placeholder, which the panel paints on
    // its own surface underneath.
    m_list->setVisible(!m_content.rows.empty());
    m_spinner.setRunning(m_content.status && m_content.status->showsProgress);
    // Follows the content even at an unchanged size, because which buttons are present and how
    // wide they are decides how the header is divided.
    relayout();
    update();
}

void CleanupActionsPanel::relayout() {
    CleanupHeaderLayout::Input input;
    input.width = width();
    input.height = kHeaderHeight;
    input.selectable = m_content.showsSelectionButtons;
    input.showsDuplicates = m_content.showsDuplicateCleanup;
    input.all = QSizeF(m_all->sizeHint());
    input.none = QSizeF(m_none->sizeHint());
    input.plan = QSizeF(m_plan->sizeHint());
    // The stored sizes are used because the button's own hint depends on the face it shows now.
    // Once folded it would report the narrow size, and the layout could not tell how much room the
    // full title needs.
    input.duplicates = QSizeF(m_duplicatesFullSize);
    input.duplicatesSymbolOnly = QSizeF(m_duplicatesSymbolSize);
    // One computation places the buttons and both text boxes, so what paintEvent() draws stays in
    // step with the child widgets.
    m_header = CleanupHeaderLayout::make(input);
    m_all->setGeometry(m_header.all.toRect());
    m_none->setGeometry(m_header.none.toRect());
    m_plan->setGeometry(m_header.plan.toRect());
    m_duplicates->setGeometry(m_header.duplicates.toRect());
    // The symbol-only button keeps its words in the tooltip and the accessible name.
    m_duplicates->setText(m_header.duplicatesSymbolOnly ? QString() : m_duplicatesTitle);
    m_duplicates->setToolTip(m_header.duplicatesSymbolOnly ? m_duplicatesTitle : QString());
    // Folded, the summary takes the subtitle's line; the subtitle (and an overlap note the line may
    // cut short) stays readable as the tooltip.
    QString toolTip;
    if (m_header.summaryUnderTitle && m_content.selectionSummary) {
        toolTip = qs(m_content.subtitle);
        if (m_content.selectionNote) toolTip += QStringLiteral("\n") + qs(*m_content.selectionNote);
    }
    // The empty string matters: it removes the tooltip left from a folded header once there is
    // room for the subtitle again.
    setToolTip(toolTip.isEmpty() ? QString() : plainToolTip(toolTip));
    m_summaryBox = m_header.summary;
    m_titleBox = m_header.title;
    // Leaves 1 at the sides for the outline, starts below the separator and keeps 8 free at the
    // bottom. With a header of 50 and a card 300 high, the list runs from 51 to 292.
    m_list->setGeometry(QRectF(1, kHeaderHeight + 1, width() - 2, height() - kHeaderHeight - 1 - 8).toRect());
}

void CleanupActionsPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ColorScheme scheme = colorSchemeOf(this);
    paintCard(painter, *this, kHeaderHeight);
    const bool summaryUnderTitle = m_header.summaryUnderTitle && m_content.selectionSummary;
    // While the summary stands on the subtitle's line, the subtitle is passed as empty so the two
    // don't overprint.
    paintTitle(painter, m_titleBox, m_content.title, summaryUnderTitle ? std::string() : m_content.subtitle, scheme);
    // The box has to have a positive width and height, also for the folded case, although that one
    // draws into the title box.
    if (m_content.selectionSummary && m_summaryBox.isValid()) {
        const QFont font = fontFor(TypeScale::text.demiBold());
        const QFont noteFont = fontFor(TypeScale::note);
        painter.setFont(font);
        painter.setPen(AppTheme::teal());
        const QString summary = qs(*m_content.selectionSummary);
        const QString note = m_content.selectionNote ? qs(*m_content.selectionNote) : QString();
        if (summaryUnderTitle) {
            // In the subtitle's line: under the title, as paintTitle places that line; the note
            // follows on it and, cut short, stays whole in the card's tooltip.
            const QFontMetricsF titleMetrics(fontFor(TypeScale::heading.demiBold()));
            const QFontMetricsF subtitleMetrics(fontFor(TypeScale::note));
            // Repeats the fonts and the gap of 2 from paintTitle(). A change to either there has
            // to be made here as well, or the summary leaves the subtitle's line.
            const double block = titleMetrics.height() + 2 + subtitleMetrics.height();
            const double top = m_titleBox.center().y() - block / 2 + titleMetrics.height() + 2;
            const QRectF line(m_titleBox.left(), top, m_titleBox.width(), subtitleMetrics.height());
            // Joined before eliding, so when room runs short the note at the end is cut first and
            // the figure last.
            const QString shown = note.isEmpty() ? summary : summary + QStringLiteral(" · ") + note;
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(font).elidedText(shown, Qt::ElideRight, line.width()));
        } else if (note.isEmpty()) {
            painter.drawText(m_summaryBox, Qt::AlignRight | Qt::AlignVCenter,
                             QFontMetricsF(font).elidedText(summary, Qt::ElideRight, m_summaryBox.width()));
        } else {
            // The figure over the note, as the title stands over its subtitle.
            const QFontMetricsF metrics(font);
            const QFontMetricsF noteMetrics(noteFont);
            // Figure and note are centred as one block. With heights of 17 and 14 it is 33 high,
            // so in a box centred at 28 the figure starts at 11.5 and the note at 30.5.
            const double top = m_summaryBox.center().y() - (metrics.height() + 2 + noteMetrics.height()) / 2;
            const QRectF first(m_summaryBox.left(), top, m_summaryBox.width(), metrics.height());
            const QRectF second(m_summaryBox.left(), first.bottom() + 2, m_summaryBox.width(), noteMetrics.height());
            painter.drawText(first, Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(summary, Qt::ElideRight, first.width()));
            painter.setFont(noteFont);
            painter.setPen(secondaryForeground(scheme));
            painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter,
                             noteMetrics.elidedText(note, Qt::ElideRight, second.width()));
        }
    }
    if (const auto& status = m_content.status) {
        const QRectF area(0, kHeaderHeight + 1, width(), height() - kHeaderHeight - 1);
        // An empty symbol name becomes no symbol at all, and an angle is passed only while
        // progress is shown. It is read at paint time, so each repaint draws the indicator at its
        // current turn.
        paintPlaceholder(painter, area,
                         status->symbol.empty() ? std::nullopt : std::optional<std::string>(status->symbol),
                         toneColor(status->symbolTone, scheme),
                         status->showsProgress ? std::optional<int>(m_spinner.angle()) : std::nullopt, status->title,
                         status->explanation, 6, 560, scheme);
    }
}

// The content doesn't depend on the size, so laying out again is enough; nothing is derived.
void CleanupActionsPanel::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

void CleanupActionsPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are looked up from the scheme while painting, so a theme change needs a repaint but
    // no new content.
    if (event->type() == QEvent::PaletteChange) update();
}

// --- Advisories ---

AdvisoryInsightsPanel::AdvisoryInsightsPanel(WorkspaceViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("advisoryInsightsPanel"));
    m_listModel = new ActionListModel(this);
    m_list = new ActionListView(m_listModel, this);
    m_list->setObjectName(QStringLiteral("advisoryList"));
    m_advice =
        smallButton(QVStrings::text("KI-Berater", "KI-Berater"), SheetButton::Style::bordered, "aiAdvisorButton", this);
    m_advice->setSymbol("sparkles");
    // Has no text of its own; refresh() supplies the tooltip and the accessible name from the
    // derived content.
    m_settings = smallButton(std::string(), SheetButton::Style::bordered, "advisorySettingsButton", this);
    m_settings->setSymbol("gearshape");

    // Only sends the request. The busy face is set in refresh() from the derived state, which
    // requestChanged triggers.
    connect(m_advice, &QAbstractButton::clicked, this, [this] { m_model.requestAIAdvice(); });
    connect(m_settings, &QAbstractButton::clicked, this, &AdvisoryInsightsPanel::settingsRequested);
    connect(m_list, &ActionListView::detailsRequested, this, [this](int row) {
        if (const auto& action = m_listModel->row(row).action) m_model.actionSelection().setPresentedAction(*action);
    });

    // There is no selection-only path here: each queued pass derives the whole card.
    m_refresh = new QueuedRefresh(this, [this] { refresh(); });
    connect(&m_model.scanSession(), &ScanSession::snapshotReplaced, m_refresh, [this] { m_refresh->request(); });
    connect(&m_model.advisor(), &AdvisorModel::requestChanged, m_refresh, [this] { m_refresh->request(); });
    // The settings screen switches cold data on and off while the window is open.
    connect(&m_model.defaults(), &SettingsStore::valueChanged, m_refresh, [this](const QString& key) {
        // The signal reports the key that changed, and other settings are ignored so they don't
        // rebuild the card.
        if (key.toStdString() == kIncludeColdDataKey) m_refresh->request();
    });
    refresh();
}

// A setting that was never stored counts as off.
bool AdvisoryInsightsPanel::includesColdData() const {
    return m_model.defaults().flag(std::string(kIncludeColdDataKey)).value_or(false);
}

void AdvisoryInsightsPanel::refresh() {
    m_content = deriveAdvisoryPanel(m_model, includesColdData());
    m_advice->setBusy(m_content.adviceBusy);
    // Disabled while busy, so a second click can't start another request during the running one.
    m_advice->setEnabled(!m_content.adviceBusy);
    m_settings->setToolTip(qs(m_content.settingsToolTip));
    m_settings->setAccessibleName(qs(m_content.settingsAccessibleName));
    m_listModel->setRows(m_content.rows);
    m_list->setVisible(!m_content.rows.empty());
    relayout();
    update();
}

// Places the header from the right: settings button, advisor button, then the title in what
// remains. Sizes are asked anew each time.
void AdvisoryInsightsPanel::relayout() {
    const double w = width();
    double right = w - kPanelPadding;
    const QSize gear = m_settings->sizeHint();
    right -= gear.width();
    m_settings->setGeometry(QRectF(right, (kHeaderHeight - gear.height()) / 2, gear.width(), gear.height()).toRect());
    right -= kGroupSpacing;
    // The advisor button gives way before the title does: down to 78 % of its width, then it elides.
    const QSize advice = m_advice->sizeHint();
    const double titleMinimum = 150;
    // The 150 covers the title box and the gap beside it. With a card 320 wide, a settings button
    // of 28 and an advisor button of 120, right is 270 here and room is 106. The advisor button
    // shrinks to 106 and the title gets 142.
    const double room = right - kPanelPadding - titleMinimum;
    // The lower bound wins when room is short or negative: 120 * 0.78 = 93.6 is rounded up to 94,
    // and from there on the title gives way. Rounding up can't pass the full width, so the bounds
    // stay in the order std::clamp requires.
    const double adviceWidth = std::clamp(room, std::ceil(advice.width() * 0.78), double(advice.width()));
    right -= adviceWidth;
    m_advice->setGeometry(QRectF(right, (kHeaderHeight - advice.height()) / 2, adviceWidth, advice.height()).toRect());
    right -= kGroupSpacing;
    // Reaches 0 in a very narrow card instead of going negative.
    m_titleBox = QRectF(kPanelPadding, 0, std::max(0.0, right - kPanelPadding), kHeaderHeight);
    m_list->setGeometry(QRectF(1, kHeaderHeight + 1, w - 2, height() - kHeaderHeight - 1 - 8).toRect());
}

void AdvisoryInsightsPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ColorScheme scheme = colorSchemeOf(this);
    paintCard(painter, *this, kHeaderHeight);
    paintTitle(painter, m_titleBox, m_content.title, m_content.subtitle, scheme);
    if (const auto& empty = m_content.empty) {
        const QRectF area(0, kHeaderHeight + 1, width(), height() - kHeaderHeight - 1);
        // No angle is passed, so this placeholder never shows the turning indicator.
        paintPlaceholder(painter, area, empty->symbol, secondaryForeground(scheme), std::nullopt, empty->title,
                         empty->explanation, 7, 290, scheme);
    }
}

void AdvisoryInsightsPanel::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

void AdvisoryInsightsPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

// --- The band ---

NextBestActionsPanel::NextBestActionsPanel(WorkspaceViewModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actionsPanel"));
    m_cleanup = new CleanupActionsPanel(model, this);
    m_advisory = new AdvisoryInsightsPanel(model, this);
    // Passed on as the band's own signal, so an owner needn't reach into the advisory card.
    connect(m_advisory, &AdvisoryInsightsPanel::settingsRequested, this, &NextBestActionsPanel::settingsRequested);
}

// The advisory card takes its fixed width first and the cleanup card gets the rest. If
// kAdvisoryWidth were 300 and kSpacing 10, a band of 900 would give the cleanup card 590 and start
// the advisories at 600. A band of 200 would go wholly to the advisories, with the cleanup card at
// width 0.
void NextBestActionsPanel::resizeEvent(QResizeEvent* /*event*/) {
    const int advisoryWidth = std::min(kAdvisoryWidth, width());
    const int cleanupWidth = std::max(0, width() - advisoryWidth - kSpacing);
    m_cleanup->setGeometry(0, 0, cleanupWidth, height());
    m_advisory->setGeometry(width() - advisoryWidth, 0, advisoryWidth, height());
}

} // namespace quorvane::app
