/*
 * Keeps a header, a content area and a floating hover card in step with the workspace view model.
 * Changes of snapshot, run state, options, filters, selection or zoom are gathered by
 * scheduleRefresh() into one queued refresh(), which derives the header, chooses the area, builds
 * or deletes the visualisation host and lays everything out. Hover, progress and pointer signals
 * skip that queue and touch just the stored values they concern. Painting reads m_header and
 * m_layout together, so a changed header has to go through relayout() before it is drawn.
 */
#include "app/features/workspace/views/treemap_panel.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/node_context_menu_model.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/hover_card_frame.h"
#include "app/features/workspace/view_model_interaction.h"
#include "app/features/workspace/views/empty_treemap_state.h"
#include "app/services/media_thumbnail_provider.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// The theatre's place when the window was given none: blank while a scan runs.
class EmptyTheaterSlot final : public ScanTheaterSlot {
public:
    using ScanTheaterSlot::ScanTheaterSlot;
    // The blank slot shows nothing that depends on time, so the clock is dropped.
    void setClock(std::function<Timestamp()>) override {}
};

// The visualisation is a picture to assistive technology, named by its view (set with its inputs);
// a plain widget would be announced as an unnamed filler.
QAccessibleInterface* visualizationAccessibleFactory(const QString&, QObject* object) {
    // Qt offers this factory other objects too; a null result lets it go on to its other
    // factories.
    if (auto* host = qobject_cast<StorageTreemap*>(object)) return new QAccessibleWidget(host, QAccessible::Graphic);
    return nullptr;
}

// Shared by the card's glide and its fade, so that a move and a change of opacity started together
// end together.
constexpr int kCardMilliseconds = 160;
constexpr double kBreadcrumbSpacing = 5;
constexpr double kChevronWidth = 8;
// labelSize() and drawLabel() both build on this width and the gap below; measuring and drawing
// agree only while they use the same values.
constexpr double kLabelSymbolWidth = 13;
constexpr double kLabelGap = 4;

QFont tileTitleFont() { return fontFor(TypeScale::heading.demiBold()); }
QFont subtitleFont() { return fontFor(TypeScale::text); }
QFont tileLabelFont() { return fontFor(TextRole::control); }

// The advance is fractional; callers round it up or add a pixel where the text must not be cut.
double widthOf(const QFont& font, const std::string& text) { return QFontMetricsF(font).horizontalAdvance(qs(text)); }

// Room for symbol, gap and text, with the text rounded up and one pixel to spare: a text 61.3 wide
// gives 13 + 4 + 62 + 1 = 80.
QSizeF labelSize(const std::string& text) {
    return QSizeF(kLabelSymbolWidth + kLabelGap + std::ceil(widthOf(tileLabelFont(), text)) + 1,
                  std::ceil(QFontMetricsF(tileLabelFont()).height()));
}

// Expects a rectangle at least as large as labelSize() gives for the same text. The symbol is
// centred in the first 13 units and the text starts 17 from the left edge.
void drawLabel(QPainter& painter, const QRectF& rect, const std::string& symbol, const std::string& text,
               const QColor& color) {
    painter.setPen(color);
    painter.setFont(symbolFont(TypeScale::body));
    painter.drawText(QRectF(rect.left(), rect.top(), kLabelSymbolWidth, rect.height()), Qt::AlignCenter,
                     Symbols::text(symbol));
    painter.setFont(tileLabelFont());
    const double x = rect.left() + kLabelSymbolWidth + kLabelGap;
    painter.drawText(QRectF(x, rect.top(), rect.right() - x + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(text));
}

} // namespace

// "Gesamtansicht": a borderless button of symbol and title.
class TreemapPanel::ResetButton final : public QAbstractButton {
public:
    explicit ResetButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("panelResetButton"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover, true);
    }
    // A new title changes the size hint, but no layout is told: the panel reads the hint itself in
    // relayout(), which refresh() runs after this call.
    void setContent(const std::string& symbol, const std::string& title) {
        m_symbol = symbol;
        m_title = title;
        setText(qs(title));
        update();
    }
    QSize sizeHint() const override {
        const QSizeF size = labelSize(m_title);
        // The 6 extra pixels fall evenly above and below the label, since drawLabel() centres it
        // vertically.
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())) + 6);
    }

protected:
    // WA_Hover repaints on entering and leaving.
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawLabel(painter, QRectF(rect()), m_symbol, m_title,
                  underMouse() || isDown() ? primaryForeground(scheme) : secondaryForeground(scheme));
        drawFocusRingIfFocused(painter, *this, 6);
    }

private:
    std::string m_symbol;
    std::string m_title;
};

TreemapPanel::TreemapPanel(WorkspaceViewModel& model, Parts parts, QWidget* parent)
    : QWidget(parent), m_model(model), m_parts(std::move(parts)),
      m_interaction(std::make_unique<ViewModelInteraction>(model.viewState())) {
    setObjectName(QStringLiteral("treemapPanel"));
    // A static local runs its initialiser once, so the factory is installed once per process
    // however many panels are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(visualizationAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    m_reset = new ResetButton(this);
    // Nothing is redrawn here: the panel follows through zoomChanged, like any other change of the
    // zoom.
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_model.viewState().resetZoom(); });

    if (m_parts.theater) m_theaterSlot = m_parts.theater(model, this);
    // Covers both a missing factory and one that returned null. From here on the slot is never
    // null, and refresh() and relayout() use it unchecked.
    if (!m_theaterSlot) m_theaterSlot = new EmptyTheaterSlot(this);
    m_emptyState = new EmptyTreemapState(model, this);

    m_cardSlot = new QWidget(this);
    m_cardSlot->setObjectName(QStringLiteral("hoverCardSlot"));
    // Hover, clicks and scrolling reach the visualisation beneath the card.
    m_cardSlot->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // The slot takes ownership of the effect. Opacity 0 and the hidden slot match m_cardShown,
    // which starts false.
    m_cardFade = new QGraphicsOpacityEffect(m_cardSlot);
    m_cardFade->setOpacity(0);
    m_cardSlot->setGraphicsEffect(m_cardFade);
    m_cardSlot->hide();
    m_cardGlide = new QPropertyAnimation(m_cardSlot, "geometry", this);
    m_cardGlide->setDuration(kCardMilliseconds);
    m_cardGlide->setEasingCurve(QEasingCurve::OutCubic);
    m_cardFadeAnimation = new QPropertyAnimation(m_cardFade, "opacity", this);
    m_cardFadeAnimation->setDuration(kCardMilliseconds);
    m_cardFadeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The signal also comes at the end of a fade-in, so the flag decides whether the slot is
    // hidden. Hiding it when the fade-out starts would cut the fade short.
    connect(m_cardFadeAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!m_cardShown) m_cardSlot->hide();
    });

    // The snapshot and what the view state derives from it; a progress tick only touches the
    // header's stage title, and the hover only what shows it.
    const ScanSession& scan = m_model.scanSession();
    connect(&scan, &ScanSession::snapshotReplaced, this, &TreemapPanel::scheduleRefresh);
    // Although connected after scheduleRefresh(), this does its work before the refresh, which
    // still waits in the event queue; the new scope is set by the time the renderer gets its
    // inputs.
    connect(&scan, &ScanSession::snapshotReplaced, this, &TreemapPanel::thumbnailScopeChanged);
    // The session may already hold a snapshot, for which no signal will come.
    thumbnailScopeChanged();
    connect(&scan, &ScanSession::runStateChanged, this, &TreemapPanel::scheduleRefresh);
    connect(&scan, &ScanSession::progressChanged, this, &TreemapPanel::onProgressChanged);
    const TreemapViewState& view = m_model.viewState();
    for (const auto signal : {&TreemapViewState::optionsChanged, &TreemapViewState::filtersChanged,
                              &TreemapViewState::nodeSelectionChanged, &TreemapViewState::zoomChanged}) {
        connect(&view, signal, this, &TreemapPanel::scheduleRefresh);
    }
    // Connected without the queue, so the card and the renderer follow the pointer at once.
    connect(&m_model.viewState().hoverModel(), &HoverModel::changed, this, &TreemapPanel::onHoverChanged);
    // Called directly, so header, area and layout are valid as soon as the constructor returns.
    refresh();
}

// QWidget's destructor deletes child widgets after this class's members are gone, m_interaction
// among them. The host would then outlive the interaction it holds a reference to, hence the
// explicit delete.
TreemapPanel::~TreemapPanel() {
    m_cardGlide->stop();
    m_cardFadeAnimation->stop();
    // The renderer writes through the interaction; it goes first.
    delete m_host;
    m_host = nullptr;
}

QAbstractButton* TreemapPanel::resetButton() const noexcept { return m_reset; }

// Switching off in mid-movement leaves the slot part of the way and half faded; updateCard(false)
// then sets the final place, opacity and visibility.
void TreemapPanel::setAnimationsEnabled(bool enabled) {
    m_animationsEnabled = enabled;
    if (!enabled) {
        m_cardGlide->stop();
        m_cardFadeAnimation->stop();
        updateCard(false);
    }
}

void TreemapPanel::scheduleRefresh() {
    // One queued call serves all changes that arrive before it runs.
    if (m_refreshPending) return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so that a change made while it runs queues another one
            // instead of being lost.
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void TreemapPanel::thumbnailScopeChanged() {
    // Thumbnails are read only from the scanned folder; a new scan may make a failed one readable.
    std::string root = m_model.scanSession().snapshot().rootPath;
    // Tests for a leading tilde and replaces that one character: with the home folder /home/u,
    // "~/Movies" becomes "/home/u/Movies", and "~" alone becomes "/home/u".
    if (root.rfind('~', 0) == 0) root = currentHomeFolder() + root.substr(1);
    const auto thumbnails = MediaThumbnailProvider::shared();
    // An empty root is passed as no scope at all, not as an empty path.
    thumbnails->setScope(root.empty() ? std::nullopt : std::optional(root));
    thumbnails->forgetFailures();
}

void TreemapPanel::refresh() {
    const bool previews = m_model.viewState().showsMediaPreviews();
    // Failures are forgotten when previews go from off to on, not at each refresh. The flag starts
    // false, so a first refresh with previews on counts as such a switch.
    if (previews && !m_thumbnailsShown) MediaThumbnailProvider::shared()->forgetFailures();
    m_thumbnailsShown = previews;
    // The input is kept so that the hover and progress handlers can change one field and derive
    // the header again without collecting the rest.
    m_headerInput = panelHeaderInputOf(m_model.scanSession(), m_model.viewState());
    m_header = derivePanelHeader(m_headerInput);
    m_reset->setContent(m_header.resetSymbol, m_header.resetTitle);
    m_reset->setToolTip(qs(m_header.resetToolTip));
    m_reset->setAccessibleName(qs(m_header.resetTitle));
    m_reset->setVisible(m_header.showsReset);

    const auto nodes = m_model.viewState().sharedVisibleNodes();
    m_area = panelAreaFor(m_model.scanSession().isScanning(), nodes->empty());
    m_theaterSlot->setVisible(m_area == PanelArea::scanTheater);
    m_emptyState->setVisible(m_area == PanelArea::emptyState);
    if (m_area == PanelArea::visualization) {
        // The host is built on entering the visualisation and kept across refreshes while the area
        // stays the same, so its state survives them.
        if (!m_host) {
            m_host = new StorageTreemap(m_parts.renderers, *m_interaction, this, m_parts.overlays);
            connect(m_host, &StorageTreemap::pointerMoved, this, &TreemapPanel::onPointerMoved);
            // Made later than the rest of the window, the host would come last in the tab chain;
            // it belongs right after the panel's own header.
            setTabOrder(m_reset, m_host);
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_host->show();
            // The new host lies on top of its older siblings and would cover the card slot.
            m_cardSlot->raise();
        }
        m_inputs = rendererInputsOf(m_model.viewState());
        m_inputs.volumeCapacityBytes = m_model.scanSession().snapshot().totalCapacityBytes;
        // Comes before setInputs(), so the host already has its size when the inputs reach it.
        relayout();
        m_host->setInputs(m_inputs);
        // Named by its view: otherwise a screen reader meets an unnamed area.
        m_host->setAccessibleName(qs(m_header.mapAccessibleName));
        m_host->setAccessibleDescription(qs(m_header.mapAccessibleDescription));
    } else {
        // Leaving the visualisation ends the host with its renderer and their state.
        delete m_host;
        // Must be null before relayout() below and for the hover and pointer handlers, which all
        // test it.
        m_host = nullptr;
        m_inputs = RendererInputs{};
        relayout();
    }
    // A new size basis, preview switch or snapshot changes the card under the same hover.
    emit hoverCardChanged();
    // Last of the steps that place things: it needs the area, the layout, and the size the card
    // took on in answer to the signal.
    updateCard(m_animationsEnabled);
    update();
}

void TreemapPanel::onHoverChanged() {
    const auto related = m_model.viewState().sharedRelatedNodeIDs();
    // The header depends on the number alone. Going from one set of 3 related nodes to another set
    // of 3 leaves the header as it is, while the host below still gets the new set.
    if (related->size() != m_headerInput.relatedCount) {
        m_headerInput.relatedCount = related->size();
        m_header = derivePanelHeader(m_headerInput);
        relayout();
        update(m_layout.header.toAlignedRect());
    }
    if (m_host) {
        // The related set is a shared object of the view model's cache: a new pointer is a new set.
        if (related != m_inputs.relatedNodeIDs) {
            m_inputs.relatedNodeIDs = related;
            // The renderer gets the new set before it is told of the hover, so it does not answer
            // with the old one.
            m_host->setInputs(m_inputs);
        }
        m_host->hoverChanged();
    }
    // The card takes its new content, and with it its height, before it is placed.
    emit hoverCardChanged();
    updateCard(m_animationsEnabled);
}

void TreemapPanel::onProgressChanged() {
    // A refresh already queued reads the stage title itself.
    if (m_refreshPending || !m_headerInput.isScanning) return;
    std::string title = m_model.scanSession().scanStageTitle();
    // Progress within the same stage costs neither a layout nor a repaint.
    if (title == m_headerInput.scanStageTitle) return;
    m_headerInput.scanStageTitle = std::move(title);
    m_header = derivePanelHeader(m_headerInput);
    relayout();
    update(m_layout.header.toAlignedRect());
}

void TreemapPanel::onPointerMoved(QPointF position) {
    if (!m_host) return;
    // Only the vertical position matters here, measured against the host's height; the card is
    // placed again only when track() returns true.
    if (m_pointer.track(position.y(), m_host->height())) updateCard(m_animationsEnabled);
}

// Looked up at each call instead of stored, so a hovered id that the current index lacks gives
// null, and updateCard() then hides the card.
const ScanNode* TreemapPanel::hoverCardNode() const {
    const auto& hovered = m_model.viewState().hoverModel().hoveredNodeID();
    if (!hovered) return nullptr;
    const auto& byID = m_model.viewState().relationIndex().nodesByID;
    const auto found = byID.find(*hovered);
    return found == byID.end() ? nullptr : found->second;
}

std::optional<NodePart> TreemapPanel::hoverCardPart() const { return m_host ? m_host->hoveredPart() : std::nullopt; }

void TreemapPanel::setHoverCard(QWidget* card) {
    // Without this check, passing the current card again would delete it and then keep a pointer
    // to it.
    if (m_card == card) return;
    delete m_card;
    m_card = card;
    // Null is allowed and just removes the old card. For a new one, show() is needed because
    // setParent() hides a widget.
    if (m_card) {
        m_card->setParent(m_cardSlot);
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_card->show();
    }
    // A new card takes its place at once, since gliding from the old card's frame would stretch it
    // from a size that was never its own.
    updateCard(false);
}

QRectF TreemapPanel::hoverCardGeometry() const {
    // A card of fixed size has no size hint of its own: its minimum stands in. A card whose height
    // follows its width is measured at the width the area leaves it, so that it wraps instead of
    // being cut.
    QSizeF size = m_card ? QSizeF(m_card->sizeHint().expandedTo(m_card->minimumSize())) : QSizeF();
    if (m_card && m_card->hasHeightForWidth()) {
        // With a preferred width of 320 and room for 260, the card becomes 260 wide and its height
        // is asked for at that width; with room for 400 it keeps 320.
        const int width = int(std::min(size.width(), hoverCardRoomWidth(m_layout.area)));
        size = QSizeF(width, m_card->heightForWidth(width));
    }
    return hoverCardFrame(m_layout.area, size, m_pointer.isLower());
}

// Brings the slot to the state the hover asks for. m_cardShown holds the state aimed at, not what
// is on screen: it turns false when a fade-out begins, while the slot is still visible.
void TreemapPanel::updateCard(bool animated) {
    const bool show = m_card && m_area == PanelArea::visualization && hoverCardNode();
    const QRect target = hoverCardGeometry().toAlignedRect();
    // The card takes its final size at once, while the slot around it may still be gliding; its
    // content is therefore not laid out again at each step.
    if (m_card) m_card->setGeometry(QRect(QPoint(0, 0), target.size()));
    // A card that goes away is given no new place, so it fades out without being sent elsewhere.
    if (show) {
        if (!m_cardShown) {
            // A card appears where it belongs; only its opacity moves.
            m_cardGlide->stop();
            m_cardSlot->setGeometry(target);
        } else if (m_cardSlot->geometry() != target && (m_cardGlide->state() != QAbstractAnimation::Running ||
                                                        m_cardGlide->endValue().toRect() != target)) {
            // Not reached when a running glide already ends at this target; restarting that one on
            // repeated hover changes would keep delaying its arrival.
            m_cardGlide->stop();
            if (animated) {
                // Starts from where the slot is now: a card passing y 140 on its way to 300, when
                // sent to 40 instead, turns round at 140 without a jump.
                m_cardGlide->setStartValue(m_cardSlot->geometry());
                m_cardGlide->setEndValue(target);
                m_cardGlide->start();
            } else {
                m_cardSlot->setGeometry(target);
            }
        }
        m_cardSlot->show();
        m_cardSlot->raise();
    }
    // An animated call that changes nothing leaves a running fade alone. A call without animation
    // always sets the end state, even when the flag already agrees.
    if (show != m_cardShown || !animated) {
        // Set before the fade starts, because the handler of its finished signal reads it.
        m_cardShown = show;
        m_cardFadeAnimation->stop();
        const double opacity = show ? 1 : 0;
        if (animated) {
            // A card hovered again while fading out at opacity 0.4 goes from 0.4 to 1 and does not
            // flash.
            m_cardFadeAnimation->setStartValue(m_cardFade->opacity());
            m_cardFadeAnimation->setEndValue(opacity);
            m_cardFadeAnimation->start();
        } else {
            m_cardFade->setOpacity(opacity);
            // No finished signal will come in this branch, so the slot is hidden here.
            m_cardSlot->setVisible(show);
        }
    }
}

// Works from m_header and the current size alone, so the header has to be derived first.
void TreemapPanel::relayout() {
    TreemapPanelLayout::Measures measures;
    measures.titleLineHeight = std::ceil(QFontMetricsF(tileTitleFont()).height());
    measures.subtitleHeight = std::ceil(QFontMetricsF(subtitleFont()).height());
    // Reset button and counter are measured only when the header shows them; otherwise their
    // measures keep their defaults.
    if (m_header.showsReset) measures.reset = QSizeF(m_reset->sizeHint());
    if (m_header.relatedCounter) measures.counter = labelSize(*m_header.relatedCounter);
    m_layout = TreemapPanelLayout::make(QSizeF(size()), measures);
    if (m_layout.reset) m_reset->setGeometry(m_layout.reset->toAlignedRect());
    // Rounds outwards to whole pixels: an area from 12.5 to 112.5 becomes 12 to 113.
    const QRect area = m_layout.area.toAlignedRect();
    m_theaterSlot->setGeometry(area);
    m_emptyState->setGeometry(area);
    if (m_host) m_host->setGeometry(area);
    // A running glide is left alone, since its next step would overwrite a geometry set here.
    if (m_cardShown && m_cardGlide->state() != QAbstractAnimation::Running) {
        m_cardSlot->setGeometry(hoverCardGeometry().toAlignedRect());
    }
}

// A resize changes places only; the header is not derived again and the host gets no new inputs.
void TreemapPanel::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

void TreemapPanel::paintEvent(QPaintEvent* /*event*/) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset lets a line one pixel wide along the edge fall on whole pixels: a width
    // of 400 runs from 0.5 to 399.5.
    AppTheme::surfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scheme,
                          TreemapPanelLayout::kCornerRadius);

    // The title line: the title, or while zoomed the breadcrumb of the trail; one line, clipped.
    painter.save();
    // The save and restore around this block keep the clip from cutting off the subtitle and the
    // counter drawn later.
    painter.setClipRect(m_layout.titleLine);
    const QRectF line = m_layout.titleLine;
    const QFont title = tileTitleFont();
    double x = line.left();
    painter.setFont(title);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(x, line.top(), widthOf(title, m_header.title) + 1, line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, qs(m_header.title));
    // Advances by the measured width, without the spare pixel of the drawing rectangle, so that
    // pixel does not add up along the breadcrumb.
    x += widthOf(title, m_header.title);
    if (m_header.showsBreadcrumb) {
        for (const std::string& element : m_header.breadcrumb) {
            // With the line starting at 16 and a title 120 wide, the chevron begins at 141 and the
            // next element at 154.
            x += kBreadcrumbSpacing;
            painter.setFont(symbolFont(TypeScale::fine.bold()));
            painter.setPen(tertiaryForeground(scheme));
            painter.drawText(QRectF(x, line.top(), kChevronWidth, line.height()), Qt::AlignCenter,
                             Symbols::text(m_header.chevronSymbol));
            x += kChevronWidth + kBreadcrumbSpacing;
            painter.setFont(title);
            painter.setPen(primaryForeground(scheme));
            const double width = widthOf(title, element);
            painter.drawText(QRectF(x, line.top(), width + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             qs(element));
            x += width;
        }
    }
    painter.restore();

    // Unlike the title line, which is clipped, a subtitle that is too long ends in an ellipsis.
    const QFont subtitle = subtitleFont();
    painter.setFont(subtitle);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(
        m_layout.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(subtitle).elidedText(qs(m_header.subtitle), Qt::ElideRight, m_layout.subtitle.width()));

    // The place comes from the layout and the text from the header, two separate optionals, so
    // both are checked before either is read.
    if (m_layout.counter && m_header.relatedCounter) {
        drawLabel(painter, *m_layout.counter, m_header.relatedSymbol, *m_header.relatedCounter, AppTheme::teal());
    }
}

} // namespace quorvane::app
