/*
 * Runs the workspace's header: it creates the controls, sends their presses to the view model and
 * shows the state that comes back. Signals from the scan, the comparison, the advisor, the view
 * state and the settings all end in refresh(), which derives one content value, passes it to the
 * controls and calls relayout(). relayout() places the controls for the current width and hides
 * those that do not fit; the overflow menu then offers them. Presses do not change the bar's
 * content themselves, they change a model or a setting whose signal brings the change back.
 */
#include "app/features/workspace/views/header_bar.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>

#include "app/core/shown_text.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/views/header_bar_painting.h"
#include "app/features/workspace/views/header_choose_button.h"
#include "app/features/workspace/views/header_scope_button.h"
#include "app/features/workspace/views/header_small_button.h"
#include "app/features/workspace/views/header_status_capsule.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_view_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

using namespace header_detail;

// All controls and both menus must exist before the closing refresh(), which writes to them
// without checking. They are children of the bar and are deleted with it.
HeaderBar::HeaderBar(WorkspaceViewModel& model, std::shared_ptr<SettingsStore> settings, QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("headerBar"));
    m_scope = new ScopeButton(this);
    m_choose = new ChooseButton(this);
    m_compare = new SmallButton(this, "compareButton", 13);
    m_diff = new SmallButton(this, "diffButton", 13);
    m_capsule = new StatusCapsule(this);
    m_ai = new SmallButton(this, "aiButton", 13);
    m_appearance = new SmallButton(this, "appearanceButton", 13);
    m_kpi = new SmallButton(this, "kpiButton", 14);
    m_overflow = new SmallButton(this, "overflowButton", 14);
    m_overflow->setSymbol("ellipsis");
    // Starts hidden; relayout() shows it as soon as at least one control is folded.
    m_overflow->hide();
    // Tab follows the bar from left to right: the "…" button stands after the tools, before the
    // status capsule.
    setTabOrder(m_diff, m_overflow);
    // Belongs to the bar and not to the overflow menu, since it is used in two ways: opened
    // directly under its button, or hung into the overflow menu while that button is folded.
    m_appearanceMenu = new QMenu(this);
    m_appearanceMenu->setObjectName(QStringLiteral("appearanceMenu"));
    m_overflowMenu = new QMenu(this);
    m_overflowMenu->setObjectName(QStringLiteral("overflowMenu"));

    m_diff->setSymbol(std::string(kHeaderDiffSymbol));
    m_kpi->setSymbol(std::string(kHeaderKPISymbol));
    m_compare->setSymbol(std::string(kHeaderCompareSymbol));
    m_ai->setSymbol(std::string(kHeaderAISymbol));

    connect(m_scope, &QAbstractButton::clicked, this, [this] { m_model.chooseScope(); });
    // A dropped path goes straight to the view model, without the chooser that a click on the same
    // control opens.
    m_scope->onDrop = [this](const std::string& path) { m_model.adoptDroppedScope(path); };
    connect(m_choose, &QAbstractButton::clicked, this, [this] { m_model.chooseScope(); });
    connect(m_compare, &QAbstractButton::clicked, this, [this] { pressCompare(); });
    connect(m_diff, &QAbstractButton::clicked, this,
            [this] { m_model.comparisonSession().setIsFolderDiffPresented(true); });
    connect(m_capsule->scanButton, &QAbstractButton::clicked, this, [this] { pressScan(); });
    connect(m_ai, &QAbstractButton::clicked, this, [this] { pressAI(); });
    connect(m_appearance, &QAbstractButton::clicked, this, [this] { showAppearanceMenu(); });
    connect(m_overflow, &QAbstractButton::clicked, this, [this] { showOverflowMenu(); });
    // Writes the opposite of the current value. The bar itself follows through kpiRailToggled, so
    // a switch made elsewhere is shown in the same way.
    connect(m_kpi, &QAbstractButton::clicked, this,
            [this] { m_model.viewState().setShowsKPIs(!m_model.viewState().showsKPIs()); });

    // Ctrl+O anywhere in the window presses the scope button.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    shortcut->setContext(Qt::WindowShortcut);
    // Goes through the button's click and not directly to chooseScope(), so the shortcut keeps
    // doing whatever the button does, and nothing while the button is disabled.
    connect(shortcut, &QShortcut::activated, m_scope, &QAbstractButton::click);
    // F5 and Ctrl+R repeat the scan, as the capsule's button does when it offers that; while a scan
    // runs (its button then stops it) or none can run, they do nothing.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* repeat = new QShortcut(keys, this);
        repeat->setContext(Qt::WindowShortcut);
        connect(repeat, &QShortcut::activated, this, [this] {
            const ScanSession& scan = m_model.scanSession();
            if (!scan.isScanning() && !scan.offersNoScan()) m_model.repeatScan();
        });
    }

    // Everything the bar shows: the scan session (its error only for the status), the comparison, the advisor's
    // settings and request, and the KPI rail's switch.
    const ScanSession& scan = m_model.scanSession();
    // The braced list needs all its entries to have one type, so a signal with other parameters
    // has to be connected on its own.
    for (const auto signal :
         {&ScanSession::snapshotReplaced, &ScanSession::runStateChanged, &ScanSession::progressChanged,
          &ScanSession::lastRefreshChanged, &ScanSession::activeRootChanged, &ScanSession::deltaChanged,
          // A refusal changes only the error, which the status follows.
          &ScanSession::errorMessageChanged}) {
        connect(&scan, signal, this, &HeaderBar::refresh);
    }
    connect(&m_model.comparisonSession(), &ComparisonSession::comparisonChanged, this, &HeaderBar::refresh);
    connect(&m_model.advisor(), &AdvisorModel::settingsChanged, this, &HeaderBar::refresh);
    connect(&m_model.advisor(), &AdvisorModel::requestChanged, this, &HeaderBar::refresh);
    connect(&m_model.viewState(), &TreemapViewState::kpiRailToggled, this, &HeaderBar::refresh);
    // The store reports every key through one signal; only the appearance key concerns the bar,
    // and the filter spares a full refresh for the others.
    connect(m_settings.get(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kAppearanceModeKey)) refresh();
    });
    // Fills the controls once from the present state, as the connections above only report later
    // changes.
    refresh();
}

HeaderBar::~HeaderBar() = default;

// The width at which the scope button has its preferred size and the minimum gap is kept. The
// trailing part is read from a trial layout 100000 wide: if the choose button starts at 99400
// there, 600 is the space from it to the right end. Both uses of 100000 must stay equal for this
// to hold.
QSize HeaderBar::sizeHint() const {
    const HeaderBarMeasures measures = measure();
    const HeaderBarLayout layout = HeaderBarLayout::make(100000, measures);
    const double trailing = 100000 - layout.choose.left();
    const double width = HeaderBarLayout::kSidePadding + measures.scope.width() + 2 * HeaderBarLayout::kSpacing +
                         HeaderBarLayout::kMinimumSpacer + trailing;
    // Rounded up, as a cut fraction would leave the bar slightly too narrow: 812.3 becomes 813.
    return QSize(int(std::ceil(width)), int(HeaderBarLayout::kHeight));
}

std::optional<double> HeaderBar::shownProgressFraction() const { return m_capsule->shownFraction(); }

// A minimum width of 0 lets the window become narrower than sizeHint(); relayout() then deals with
// the lack of space by folding controls.
QSize HeaderBar::minimumSizeHint() const { return QSize(0, int(HeaderBarLayout::kHeight)); }

// Asks the controls for their present sizes, so their content must be set before. The tools title
// is drawn by the bar itself and is therefore measured here, with the same font that paintEvent()
// uses.
HeaderBarMeasures HeaderBar::measure() const {
    HeaderBarMeasures measures;
    measures.scope = QSizeF(m_scope->sizeHint());
    measures.chooseWidth = m_choose->preferredWidth();
    measures.toolsTitleWidth = textWidth(fontFor(TypeScale::caption.demiBold()), qs(m_content.toolsTitle));
    measures.capsuleHeight = m_capsule->preferredHeight();
    return measures;
}

// Derives everything anew at each call and does not look at which signal came, so a new piece of
// state needs only a connection and its place in the derived content. The controls are filled
// first and laid out afterwards, because relayout() measures them.
void HeaderBar::refresh() {
    // A setting never written counts as "system".
    const std::string raw = m_settings->text(kAppearanceModeKey).value_or("system");
    m_content = deriveHeaderBar(
        headerBarInputOf(m_model.scanSession(), m_model.comparisonSession(), m_model.advisor(), m_model.viewState()),
        raw);
    const HeaderBarContent& c = m_content;

    m_scope->setContent(c);
    m_scope->setToolTip(qs(c.scopeToolTip));
    m_scope->setAccessibleName(qs(c.scopeAccessibleName));
    m_choose->setText(qs(c.chooseTitle));
    m_choose->setToolTip(qs(c.chooseToolTip));
    m_choose->setAccessibleName(qs(c.chooseToolTip));
    m_compare->setBusy(c.compareBusy);
    // The comparison's progress may name a path.
    m_compare->setToolTip(plainToolTip(qs(c.compareToolTip)));
    m_compare->setAccessibleName(qs(c.compareAccessibleName));
    m_diff->setToolTip(qs(c.diffToolTip));
    m_diff->setAccessibleName(qs(c.diffAccessibleName));
    m_capsule->setContent(c);
    m_ai->setBusy(c.aiBusy);
    m_ai->setToolTip(qs(c.aiToolTip));
    m_ai->setAccessibleName(qs(c.aiAccessibleName));
    m_appearance->setSymbol(c.appearanceSymbol);
    m_appearance->setToolTip(qs(c.appearanceToolTip));
    m_appearance->setAccessibleName(qs(c.appearanceAccessibleName));
    m_appearance->setAccessibleDescription(qs(c.appearanceAccessibleValue));
    m_kpi->setToolTip(qs(c.kpiToolTip));
    m_kpi->setAccessibleName(qs(c.kpiToolTip));
    const QString more = qs(QVStrings::text("Weitere Aktionen", "Weitere Aktionen"));
    m_overflow->setToolTip(more);
    m_overflow->setAccessibleName(more);
    // Uses the items just stored in m_content, so it has to come after the derivation above.
    updateAppearanceMenu();
    relayout();
    // sizeHint() depends on the texts set above; this tells a surrounding layout to ask for it
    // again.
    updateGeometry();
    update();
}

// Called after each change of content and each resize. The measures are taken afresh every time,
// so no stale width can decide what is folded.
void HeaderBar::relayout() {
    m_layout = HeaderBarLayout::make(width(), measure());
    // Each rectangle is widened to whole pixels, since widgets cannot stand at fractions: 20.5 to
    // 60.2 becomes 20 to 61.
    m_scope->setGeometry(m_layout.scope.toAlignedRect());
    m_choose->setGeometry(m_layout.choose.toAlignedRect());
    m_compare->setGeometry(m_layout.compare.toAlignedRect());
    m_diff->setGeometry(m_layout.diff.toAlignedRect());
    m_capsule->setGeometry(m_layout.capsule.toAlignedRect());
    m_ai->setGeometry(m_layout.ai.toAlignedRect());
    m_appearance->setGeometry(m_layout.appearance.toAlignedRect());
    m_kpi->setGeometry(m_layout.kpi.toAlignedRect());
    m_overflow->setGeometry(m_layout.overflowButton.toAlignedRect());
    // A folded control leaves the bar; it is reached through the "…" menu.
    m_choose->setVisible(m_layout.shows(HeaderOverflowItem::choose));
    m_compare->setVisible(m_layout.shows(HeaderOverflowItem::compare));
    m_diff->setVisible(m_layout.shows(HeaderOverflowItem::diff));
    m_appearance->setVisible(m_layout.shows(HeaderOverflowItem::appearance));
    m_overflow->setVisible(!m_layout.overflow.empty());
}

QAbstractButton* HeaderBar::overflowButton() const noexcept { return m_overflow; }

// Built from m_layout.overflow, so it matches the controls that the last relayout() hid, in the
// order given there. Clearing deletes the entries the menu made itself; the appearance submenu
// survives, because its entry belongs to m_appearanceMenu.
void HeaderBar::fillOverflowMenu() {
    // Each entry presses the folded control, so it does at that moment what the control would.
    m_overflowMenu->clear();
    const HeaderBarContent& c = m_content;
    for (const HeaderOverflowItem item : m_layout.overflow) {
        switch (item) {
        case HeaderOverflowItem::choose:
            // A hidden button still reacts to click(), which is why folded controls can be pressed
            // from here. The title is the one valid when the menu is opened.
            m_overflowMenu->addAction(qs(c.chooseTitle), m_choose, &QAbstractButton::click);
            break;
        case HeaderOverflowItem::compare:
            m_overflowMenu->addAction(qs(c.compareAccessibleName), m_compare, &QAbstractButton::click);
            break;
        case HeaderOverflowItem::diff:
            m_overflowMenu->addAction(qs(c.diffAccessibleName), m_diff, &QAbstractButton::click);
            break;
        case HeaderOverflowItem::appearance:
            // Hung in as a submenu and not pressed like the others, as its button would only open
            // this same menu. The title is set here because a submenu shows it as its entry's
            // text, while the menu opened alone does not need it.
            m_appearanceMenu->setTitle(qs(c.appearanceToolTip));
            m_overflowMenu->addMenu(m_appearanceMenu);
            break;
        }
    }
}

// Filled at each opening, so changes of width or text since the last time are taken in.
void HeaderBar::showOverflowMenu() {
    fillOverflowMenu();
    // The point is the button's lower left corner in screen coordinates, so the menu hangs below
    // it. popup() returns at once and does not wait for a choice.
    m_overflowMenu->popup(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
}

void HeaderBar::updateAppearanceMenu() {
    // The items are made once and restyled in place: a rebuild can run inside an item's own
    // trigger (its write of "appearanceMode" refreshes the bar), where deleting it is not allowed.
    if (m_appearanceMenu->actions().isEmpty()) {
        for (const HeaderAppearanceItem& item : m_content.appearanceItems) {
            QAction* action = m_appearanceMenu->addAction(QString());
            // Copied into the handler by value: the item lies in m_content, which the next
            // refresh() replaces, so a reference to it would not last.
            const std::string raw(toWire(item.appearance));
            connect(action, &QAction::triggered, this, [this, raw] { m_settings->setText(kAppearanceModeKey, raw); });
        }
    }
    // The colour is painted into the icons and does not follow the scheme by itself. A change
    // reaches them through changeEvent(), which refreshes and so comes back here.
    const QColor ink = primaryForeground(colorSchemeOf(this));
    const QList<QAction*> actions = m_appearanceMenu->actions();
    // Actions and items are paired by position, and each action keeps the value it was created
    // with. The order of appearanceItems must therefore stay the same between refreshes, or a
    // title would stand on an action that sets another mode. The double bound keeps the index
    // inside both lists if their lengths differ.
    for (qsizetype i = 0; i < actions.size() && std::size_t(i) < m_content.appearanceItems.size(); ++i) {
        const HeaderAppearanceItem& item = m_content.appearanceItems[std::size_t(i)];
        QPixmap glyph(16, 16);
        glyph.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap becomes an icon; a pixmap should
            // not be copied while it is still being painted on.
            QPainter painter(&glyph);
            drawSymbol(painter, QRectF(0, 0, 16, 16), item.symbol, 14, ink);
        }
        actions[i]->setIcon(QIcon(glyph));
        actions[i]->setText(qs(item.title));
        actions[i]->setProperty("symbol", qs(item.symbol));
    }
}

void HeaderBar::showAppearanceMenu() {
    m_appearanceMenu->popup(m_appearance->mapToGlobal(QPoint(0, m_appearance->height())));
}

// A running scan is asked about first, so the button stops it whatever else holds. F5 and Ctrl+R
// share only the last branch: they neither stop a scan nor open the chooser.
void HeaderBar::pressScan() {
    // The state at the moment of the press decides, not the one last drawn.
    if (m_model.scanSession().isScanning())
        m_model.stopScan();
    else if (m_model.scanSession().offersNoScan())
        m_model.chooseScope();
    else
        m_model.repeatScan();
}

// One button for both directions: during a comparison a press cancels it, otherwise it asks for
// the scopes to compare.
void HeaderBar::pressCompare() {
    if (m_model.comparisonSession().isComparing())
        m_model.cancelComparison();
    else
        m_model.chooseComparisonScopes();
}

// Without a provider there is nobody to ask, so the press opens the settings where one can be
// chosen instead of sending a request.
void HeaderBar::pressAI() {
    if (m_model.advisor().aiProvider() == AIProviderKind::disabled)
        m_model.advisor().setIsAISettingsPresented(true);
    else
        m_model.requestAIAdvice();
}

void HeaderBar::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const HeaderBarColors colors = headerBarColors(scheme);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    // The tools title is drawn only together with the divider, so an empty divider ends the
    // painting here. With a divider but no room for the title, only the line is drawn. The
    // controls paint themselves as child widgets.
    if (m_layout.toolsDivider.isEmpty()) return;
    painter.fillRect(m_layout.toolsDivider, colors.divider);
    if (m_layout.toolsTitle.isEmpty()) return;
    painter.setFont(fontFor(TypeScale::caption.demiBold()));
    painter.setPen(secondaryForeground(scheme));
    // The rectangle gains one pixel on the right; as the text is aligned left, its start does not
    // move.
    painter.drawText(m_layout.toolsTitle.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(m_content.toolsTitle));
}

// A new width changes only the places and the folding, not the content, so no refresh() is needed.
void HeaderBar::resizeEvent(QResizeEvent*) { relayout(); }

// A full refresh() is needed and not just a repaint: a font changes the measured widths, and with
// them possibly which controls are folded, and a palette changes the icons in the appearance menu.
// The base class still gets every event.
void HeaderBar::changeEvent(QEvent* event) {
    // A new scheme or font changes colours and measures: derive and lay out again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

void HeaderBar::setDecorClock(const DecorClock& clock) { m_capsule->setDecorClock(clock); }

} // namespace quorvane::app
