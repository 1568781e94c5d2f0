/*
 * Builds the toolbar card: storage figures painted straight onto it, a scrollable strip of option
 * menus, and the overflow, zoom and display buttons. Signals from the view state and the scan are
 * gathered into one queued refresh, which compares its inputs with cached copies and lays out
 * again only if figures or strip sizes changed. relayout keeps the result in m_layout, which
 * painting, sizeHint and the overflow menu read afterwards. Choices made in the controls are
 * written to the view state.
 */
#include "app/features/toolbar/views/visualization_controls.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/toolbar/display_options_model.h"
#include "app/features/toolbar/views/type_filter_menu.h"
#include "app/state/scan_session.h"
#include "app/state/treemap_view_state.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// figureWidths measures with this font and paintEvent draws with it, so both have to take it from
// here.
QFont statFont() { return fontFor(TypeScale::note.medium()); }
QFont stripCaptionFont() { return fontFor(TypeScale::note.demiBold()); }
constexpr double kCaptionSymbolWidth = 13;
constexpr double kCaptionSymbolSpacing = 5;
constexpr double kCaptionTrailing = 3;

QString controlsText(const char* text) { return QString::fromStdString(QVStrings::text(text, text)); }

// Rounds up, so a text 41.2 wide gets 42. Layout and painting both measure through this function,
// which keeps the figures' slots and the parts drawn inside them in step.
double measuredWidth(const QFontMetricsF& metrics, const std::string& text) {
    return std::ceil(metrics.horizontalAdvance(QString::fromStdString(text)));
}

} // namespace

// --- ToolbarIconButton ---

ToolbarIconButton::ToolbarIconButton(std::string symbol, bool outlined, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_outlined(outlined) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the Tab key and not from a click, so clicking a button does not leave a
    // focus ring on it.
    setFocusPolicy(Qt::TabFocus);
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const ToolbarColors colors = toolbarColors(scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Applies to all that follows in this paint, so fill, outline, symbol and focus ring fade
    // together.
    painter.setOpacity(drawnOpacity());
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = VisualizationControlsLayout::kButtonRadius;
    // The fill covers the whole frame; the 1-pt stroke lies on its outermost pixels.
    fillRounded(painter, QRectF(rect()), radius, colors.controlFill);
    if (m_outlined) {
        painter.setPen(QPen(colors.separator, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds, radius, radius);
    }
    drawSymbol(painter, QRectF(rect()), m_symbol, 14, primaryForeground(scheme));
    drawFocusRingIfFocused(painter, *this, radius);
}

// --- OptionStrip ---

OptionStrip::OptionStrip(QWidget* parent) : QScrollArea(parent) {
    setObjectName("optionStrip");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip itself takes no focus: Tab goes to its menus, and the strip scrolls to the one
    // focused.
    setFocusPolicy(Qt::NoFocus);
    // relayout sizes the content itself. A resizable widget would be fitted to the viewport
    // instead of keeping the width its items need.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// Lets an ordinary vertical wheel scroll the strip sideways; a horizontal delta wins if there is
// one. A usual notch of 120 moves it 60 pixels, with positive deltas going left. The bar clamps
// the value at its ends, and the event is accepted even there, so it does not travel on to the
// parent.
void OptionStrip::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

// --- StripCaption ---

StripCaption::StripCaption(QWidget* parent) : QWidget(parent), m_text(controlsText("Anzeigeoptionen")) {
    // Mouse events pass through to the widget behind, as the caption has nothing to click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize StripCaption::sizeHint() const {
    const QFontMetricsF metrics(stripCaptionFont());
    // A text 90.3 wide gives 13 + 5 + 91 + 3 = 112. paintEvent starts the text at the same 18
    // offset, so both need the same constants.
    const double width =
        kCaptionSymbolWidth + kCaptionSymbolSpacing + std::ceil(metrics.horizontalAdvance(m_text)) + kCaptionTrailing;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

void StripCaption::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = secondaryForeground(scheme);
    drawSymbol(painter, QRectF(0, 0, kCaptionSymbolWidth, height()), "eye", 12, color);
    painter.setFont(stripCaptionFont());
    painter.setPen(color);
    painter.drawText(QRectF(kCaptionSymbolWidth + kCaptionSymbolSpacing, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// --- VisualizationControls ---

VisualizationControls::VisualizationControls(TreemapViewState& view, const ScanSession& scan, QWidget* parent)
    : QWidget(parent), m_view(view), m_scan(scan) {
    setObjectName("visualizationControls");
    m_strip = new OptionStrip(this);
    m_stripContent = new QWidget;
    // The content was created without a parent; the scroll area takes ownership of it here.
    m_strip->setWidget(m_stripContent);
    // setWidget gives the content an opaque background; the card shows through instead.
    m_stripContent->setAutoFillBackground(false);
    m_caption = new StripCaption(m_stripContent);

    // The menus' functions capture this pointer by value and use it for as long as the menus live,
    // so the view state must outlive them. Each menu also reads its value while being constructed,
    // so the view state must already be usable here.
    TreemapViewState* vm = &view;
    m_viewMode = new VisualOptionMenu<TreemapViewMode>(
        "rectangle.split.2x2", "Ansicht", [vm] { return vm->viewMode(); },
        [vm](TreemapViewMode value) { vm->setViewMode(value); }, m_stripContent);
    m_sizeMode = new VisualOptionMenu<TreemapSizeMode>(
        "ruler", "Größenbasis", [vm] { return vm->sizeMode(); },
        [vm](TreemapSizeMode value) { vm->setSizeMode(value); }, m_stripContent);
    m_colorMode = new VisualOptionMenu<TreemapColorMode>(
        "paintpalette", "Farbcodierung", [vm] { return vm->colorMode(); },
        [vm](TreemapColorMode value) { vm->setColorMode(value); }, m_stripContent);
    m_palette = new VisualOptionMenu<AppTheme::TreemapPalette>(
        "swatchpalette", "Farbschema", [vm] { return vm->palette(); },
        [vm](AppTheme::TreemapPalette value) { vm->setPalette(value); }, m_stripContent);
    m_relationMode = new VisualOptionMenu<TreemapRelationMode>(
        "point.3.connected.trianglepath.dotted", "Beziehungen", [vm] { return vm->relationMode(); },
        [vm](TreemapRelationMode value) { vm->setRelationMode(value); }, m_stripContent);
    m_labelMode = new VisualOptionMenu<TreemapLabelMode>(
        "textformat", "Beschriftung", [vm] { return vm->labelMode(); },
        [vm](TreemapLabelMode value) { vm->setLabelMode(value); }, m_stripContent);
    m_filterMode = new VisualOptionMenu<TreemapFilterMode>(
        "line.3.horizontal.decrease", "Filter", [vm] { return vm->filterMode(); },
        [vm](TreemapFilterMode value) { vm->setFilterMode(value); }, m_stripContent);
    m_typeFilter = new TypeFilterMenu(view, m_stripContent);

    m_zoomIn = new ToolbarIconButton("plus.magnifyingglass", true, this);
    m_zoomIn->setObjectName("zoomInButton");
    m_zoomIn->setToolTip(controlsText("In den ausgewählten Ordner zoomen (auch: Doppelklick auf eine Kachel)"));
    m_zoomIn->setAccessibleName(controlsText("Hineinzoomen"));
    m_zoomOut = new ToolbarIconButton("minus.magnifyingglass", true, this);
    m_zoomOut->setObjectName("zoomOutButton");
    m_zoomOut->setToolTip(controlsText("Eine Zoom-Stufe zurück"));
    m_zoomOut->setAccessibleName(controlsText("Herauszoomen"));
    m_display = new ToolbarIconButton("slider.horizontal.3", false, this);
    m_display->setObjectName("displayOptionsButton");
    m_display->setToolTip(controlsText("Darstellungseinstellungen"));
    m_display->setAccessibleName(controlsText("Darstellungseinstellungen"));
    m_displayMenu = new QMenu(this);
    m_overflow = new ToolbarIconButton("ellipsis", true, this);
    m_overflow->setObjectName("toolbarOverflowButton");
    m_overflow->setToolTip(controlsText("Weitere Anzeigeoptionen"));
    m_overflow->setAccessibleName(controlsText("Weitere Anzeigeoptionen"));
    m_overflow->hide();
    // Tab follows the row from left to right: the "…" button stands after the strip's last menu,
    // before the zoom buttons.
    setTabOrder(m_typeFilter, m_overflow);
    m_overflowMenu = new QMenu(this);
    m_overflowMenu->setObjectName("toolbarOverflowMenu");
    // Filled at each click, because the set of folded controls changes with the card's width.
    connect(m_overflow, &QAbstractButton::clicked, this, [this] {
        fillOverflowMenu();
        m_overflowMenu->popup(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
    });

    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] {
        // The selection itself: zoomIn resolves it to the node it lands on.
        if (const auto& selected = m_view.selectedNodeID()) m_view.zoomIn(*selected);
    });
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { m_view.zoomOut(); });
    connect(m_display, &QAbstractButton::clicked, this,
            [this] { m_displayMenu->popup(m_display->mapToGlobal(QPoint(0, m_display->height()))); });
    connect(m_displayMenu, &QMenu::aboutToShow, this, &VisualizationControls::fillDisplayMenu);
    // What the controls show: the view options and filters, zoom and node selection, and the scan's
    // figures; a progress tick or a hover changes none of it.
    for (auto signal :
         {&TreemapViewState::optionsChanged, &TreemapViewState::kpiRailToggled, &TreemapViewState::filtersChanged,
          &TreemapViewState::nodeSelectionChanged, &TreemapViewState::zoomChanged}) {
        connect(&m_view, signal, this, &VisualizationControls::scheduleRefresh);
    }
    connect(&m_scan, &ScanSession::snapshotReplaced, this, &VisualizationControls::scheduleRefresh);
    connect(&m_scan, &ScanSession::runStateChanged, this, &VisualizationControls::scheduleRefresh);
    // Runs directly and not through the queue, so m_layout is filled before sizeHint is first
    // asked.
    refresh();
}

VisualizationControls::~VisualizationControls() {
    // Cuts the signals while the members still exist. QObject would disconnect by itself only in
    // its base destructor, after the layout and the cached values are gone.
    m_view.disconnect(this);
    m_scan.disconnect(this);
}

QSize VisualizationControls::sizeHint() const {
    // Wide enough for the whole strip beside the trailing controls; the frame reads only the height.
    const double trailing = m_layout.card.width() - m_layout.strip.width();
    return QSize(int(std::ceil(m_layout.stripContent.width() + trailing)), int(VisualizationControlsLayout::kHeight));
}

// No minimum width, so the card never keeps its window from shrinking; the layout answers a narrow
// width by leaving out figures and folding controls.
QSize VisualizationControls::minimumSizeHint() const { return QSize(0, int(VisualizationControlsLayout::kHeight)); }

// Merges a burst of signals: the first queues a refresh and the rest return at once, so three
// changes in one turn of the event loop cost one refresh. With this object as the context, a
// pending call is dropped if the controls are destroyed first.
void VisualizationControls::scheduleRefresh() {
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void VisualizationControls::refreshNow() {
    // Cleared before refreshing, so a change signalled during the refresh queues another one and
    // is not lost.
    m_refreshQueued = false;
    refresh();
}

// Brings the controls up to date with the view state and the scan. The order matters: figures and
// menus first, then the sizes that result from them, and the layout last.
void VisualizationControls::refresh() {
    // True before the first layout, and again whenever the last one placed no figure.
    bool needsLayout = m_layout.figures.empty();
    const std::int64_t revision = m_view.revision();
    // The figures come from the scan, but the view state's revision decides when they are derived
    // again. Within one revision the cached figures stay in use.
    if (m_statsRevision != revision) {
        m_statsRevision = revision;
        ++m_statsDerivations;
        auto stats = deriveStorageStats(storageStatsInputOf(m_scan), NumberLocale::current());
        // A new revision often yields the same texts; equal figures need no layout.
        if (stats != m_stats) {
            m_stats = std::move(stats);
            needsLayout = true;
        }
    }

    m_viewMode->refresh();
    m_sizeMode->refresh();
    m_colorMode->refresh();
    m_palette->refresh();
    m_relationMode->refresh();
    m_labelMode->refresh();
    m_filterMode->refresh();
    m_typeFilter->refresh();
    // Read only after the menus' refresh, since a new title changes a menu's size hint. The order
    // must match the items array in relayout, with the caption as item 0.
    std::vector<QSize> sizes = {m_caption->sizeHint(),   m_viewMode->sizeHint(),   m_sizeMode->sizeHint(),
                                m_colorMode->sizeHint(), m_palette->sizeHint(),    m_relationMode->sizeHint(),
                                m_labelMode->sizeHint(), m_filterMode->sizeHint(), m_typeFilter->sizeHint()};
    if (sizes != m_stripSizes) {
        m_stripSizes = std::move(sizes);
        needsLayout = true;
    }

    // Whether the selection can be zoomed into depends on the selected node and the revision, so
    // the lookup is repeated only when one of the two has changed.
    auto zoomKey = std::make_pair(m_view.selectedNodeID(), revision);
    if (m_zoomKey != zoomKey) {
        m_zoomIn->setEnabled(m_view.zoomableNodeID(zoomKey.first).has_value());
        m_zoomKey = std::move(zoomKey);
    }
    m_zoomOut->setEnabled(m_view.zoomRootID().has_value());

    // The child widgets repaint themselves when moved, but the figures and separator lines are
    // painted by this widget and need the explicit update.
    if (needsLayout) {
        relayout();
        update();
    }
}

// One width for each figure, in the order of m_stats. The layout and paintEvent rely on that order
// to match slots to figures by index.
std::vector<double> VisualizationControls::figureWidths() const {
    const QFontMetricsF metrics(statFont());
    std::vector<double> widths;
    for (const StorageStat& stat : m_stats) {
        widths.push_back(StorageStatLayout::make(stat.symbol.has_value(), stat.labelFirst,
                                                 measuredWidth(metrics, stat.label), measuredWidth(metrics, stat.value),
                                                 VisualizationControlsLayout::kFiguresHeight)
                             .width);
    }
    return widths;
}

// Computes the geometry for the current width and applies it to the children. It works from the
// sizes and figures that refresh cached, so a plain resize does not query the view state or the
// menus.
void VisualizationControls::relayout() {
    ++m_layoutPasses;
    std::vector<QSizeF> sizes;
    for (const QSize& size : m_stripSizes) sizes.emplace_back(size);
    m_layout = VisualizationControlsLayout::make(width(), figureWidths(), sizes);
    m_strip->setGeometry(m_layout.strip.toRect());
    m_stripContent->resize(m_layout.stripContent.toSize());
    // Same order as the sizes collected in refresh; a control added to one list has to be added to
    // the other at the same position, and to stripControls.
    QWidget* items[] = {m_caption,      m_viewMode,  m_sizeMode,   m_colorMode, m_palette,
                        m_relationMode, m_labelMode, m_filterMode, m_typeFilter};
    for (std::size_t i = 0; i < std::size(items) && i < m_layout.stripItems.size(); ++i) {
        QRectF item = m_layout.stripItems[i];
        // Snaps the top to a whole pixel and keeps the height: a top of 4.5 becomes 5 before the
        // rectangle is converted to integers.
        item.moveTop(std::round(item.top()));
        items[i]->setGeometry(item.toRect());
        // Folded controls are hidden, not removed; their menus remain reachable through the "…"
        // button.
        items[i]->setVisible(m_layout.stripItemShown[i]);
    }
    m_overflow->setGeometry(m_layout.overflowButton.toRect());
    m_overflow->setVisible(!m_layout.foldedItems.empty());
    // The figures left out of a narrow card stay readable in its tooltip.
    QStringList hidden;
    // Figures are dropped from the end: with five figures and three slots, the fourth and fifth go
    // into the tooltip. If all fit, the list is empty and the join clears an earlier tooltip.
    for (std::size_t i = m_layout.figures.size(); i < m_stats.size(); ++i) {
        const StorageStat& stat = m_stats[i];
        const QString label = QString::fromStdString(stat.label);
        const QString value = QString::fromStdString(stat.value);
        hidden << (stat.labelFirst ? label + QLatin1Char(' ') + value : value + QLatin1Char(' ') + label);
    }
    setToolTip(hidden.join(QLatin1Char('\n')));
    m_zoomIn->setGeometry(m_layout.zoomIn.toRect());
    m_zoomOut->setGeometry(m_layout.zoomOut.toRect());
    m_display->setGeometry(m_layout.display.toRect());
}

std::vector<QAbstractButton*> VisualizationControls::stripControls() const {
    // In strip order after the caption, which is item 0.
    return {m_viewMode, m_sizeMode, m_colorMode, m_palette, m_relationMode, m_labelMode, m_filterMode, m_typeFilter};
}

// Clearing removes only the entries. Each submenu belongs to its control and owns its own menu
// action, so it survives and can be added again.
void VisualizationControls::fillOverflowMenu() {
    // The folded controls' own menus, under the controls' names: choosing in one writes as the
    // control would.
    m_overflowMenu->clear();
    const std::vector<QAbstractButton*> controls = stripControls();
    for (const std::size_t index : m_layout.foldedItems) {
        // Layout indices count the caption as 0, so index 1 is the view mode and index 8 the type
        // filter. The caption has no menu, and an index past the last control is skipped.
        if (index == 0 || index > controls.size()) continue;
        QAbstractButton* control = controls[index - 1];
        // The cast relies on every strip control except the type filter being an OptionMenuButton;
        // a control of another class needs its own branch here.
        QMenu* menu = control == m_typeFilter ? m_typeFilter->menu() : static_cast<OptionMenuButton*>(control)->menu();
        // A submenu is listed under its title, so it takes the control's accessible name.
        menu->setTitle(control->accessibleName());
        m_overflowMenu->addMenu(menu);
    }
}

// Only the width matters here, so the cached values are not refreshed.
void VisualizationControls::resizeEvent(QResizeEvent*) { relayout(); }

// A palette change alters colours but no text widths, so repainting is enough and the layout
// stays.
void VisualizationControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

// Runs each time the menu is about to show, so the checks match the state at that moment. Clearing
// deletes the old actions and their connections with them.
void VisualizationControls::fillDisplayMenu() {
    using Kind = DisplayOptionItem::Kind;
    m_displayMenu->clear();
    const auto items = displayOptionItems({m_view.showsKPIs(), m_view.showsFreeSpace(), m_view.showsMediaPreviews(),
                                           m_scan.snapshot().freeImmediateBytes});
    for (const DisplayOptionItem& item : items) {
        if (item.kind == Kind::separator) {
            m_displayMenu->addSeparator();
            continue;
        }
        QAction* action = m_displayMenu->addAction(QString::fromStdString(item.title));
        action->setCheckable(item.checkable);
        // Set before the connections below are made; otherwise setting the initial check would
        // emit toggled and write the value back to the view state.
        action->setChecked(item.checked);
        switch (item.kind) {
        case Kind::showsKPIs:
            connect(action, &QAction::toggled, this, [this](bool on) { m_view.setShowsKPIs(on); });
            break;
        case Kind::showsFreeSpace:
            connect(action, &QAction::toggled, this, [this](bool on) { m_view.setShowsFreeSpace(on); });
            break;
        case Kind::showsMediaPreviews:
            connect(action, &QAction::toggled, this, [this](bool on) { m_view.setShowsMediaPreviews(on); });
            break;
        case Kind::reset:
            // Reset is a command without a state of its own, so it listens to triggered, which
            // fires on activation, and not to a change of check.
            connect(action, &QAction::triggered, this, [this] { m_view.resetVisualSettings(); });
            break;
        case Kind::separator:
            break;
        }
    }
}

// Paints back to front: the card, the figures, then the two separator lines. The menus and buttons
// are child widgets and draw themselves on top.
void VisualizationControls::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const ToolbarColors colors = toolbarColors(scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    AppTheme::surfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scheme,
                          VisualizationControlsLayout::kCornerRadius);

    const QFont font = statFont();
    const QFontMetricsF metrics(font);
    const QColor secondary = secondaryForeground(scheme);
    const QColor primary = primaryForeground(scheme);
    // Stops at the last figure that has a slot; those beyond it appear in the tooltip that
    // relayout sets.
    for (std::size_t i = 0; i < m_stats.size() && i < m_layout.figures.size(); ++i) {
        const StorageStat& stat = m_stats[i];
        const QRectF figure = m_layout.figures[i];
        // The parts are relative to the figure's own corner, hence the translation by its origin
        // below. The inputs repeat those of figureWidths, so the parts fill the slot that was
        // reserved.
        const auto parts =
            StorageStatLayout::make(stat.symbol.has_value(), stat.labelFirst, measuredWidth(metrics, stat.label),
                                    measuredWidth(metrics, stat.value), figure.height());
        const QPointF origin = figure.topLeft();
        if (stat.symbol) drawSymbol(painter, parts.symbol.translated(origin), *stat.symbol, 12, secondary);
        painter.setFont(font);
        const QString caption = QString::fromStdString(stat.label);
        painter.setPen(secondary);
        if (stat.labelFirst) {
            // One unit wider than measured, so rounding does not cut the last glyph; the value
            // below gets the same.
            painter.drawText(parts.leadingCaption.translated(origin).adjusted(0, 0, 1, 0), Qt::AlignVCenter, caption);
        } else {
            painter.drawText(parts.trailingCaption.translated(origin).adjusted(0, 0, 1, 0), Qt::AlignVCenter, caption);
        }
        painter.setPen(stat.accent ? AppTheme::cyan() : primary);
        painter.drawText(parts.value.translated(origin).adjusted(0, 0, 1, 0), Qt::AlignVCenter,
                         QString::fromStdString(stat.value));
    }
    painter.fillRect(m_layout.hairline, colors.separator);
    painter.fillRect(m_layout.divider, colors.separator);
}

} // namespace quorvane::app
