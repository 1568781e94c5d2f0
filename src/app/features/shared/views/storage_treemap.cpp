#include "app/features/shared/views/storage_treemap.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/core/shown_text.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/context_node.h"
#include "app/features/shared/unlisted_bytes.h"
#include "app/features/shared/views/node_context_menu.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/quick_look_dialog.h"
#include "app/features/shared/views/treemap_renderer.h"
#include "app/services/system_desktop_services.h"

namespace quorvane::app {

// Forwards to the creator's interaction; only a renderer that takes a zoom-out callback reaches it. A
// request to open a roll-up, which holds no node of its own, is answered with why it does not open.
class StorageTreemap::HostInteraction final : public NodeInteraction {
public:
    HostInteraction(NodeInteraction& target, StorageTreemap& host) : m_target(target), m_host(host) {}

    bool allowsZoomOut = false;

    const std::optional<std::string>& hoveredNodeID() const override { return m_target.hoveredNodeID(); }
    void setHoveredNodeID(std::optional<std::string> id) override { m_target.setHoveredNodeID(std::move(id)); }
    const std::optional<std::string>& selectedNodeID() const override { return m_target.selectedNodeID(); }
    void setSelectedNodeID(std::optional<std::string> id) override { m_target.setSelectedNodeID(std::move(id)); }
    void zoomInto(const std::string& id) override {
        // Known by its kind in the host's node list, never by how its identifier is spelled.
        const ScanNode* node =
            m_host.m_inputs.nodes ? contextNodeFor(*m_host.m_inputs.nodes, id, std::nullopt) : nullptr;
        if (node != nullptr && isRollUpNode(*node)) {
            m_host.explainUnopenable();
            return;
        }
        m_target.zoomInto(id);
    }
    void zoomOut() override {
        if (allowsZoomOut) m_target.zoomOut();
    }

private:
    NodeInteraction& m_target;
    StorageTreemap& m_host;
};

// The focus ring over the whole visualisation, above the renderer and its overlays. It shows only
// while the keyboard brought the focus here: a click on a tile also focuses the host, and a ring
// around the whole view then would only distract.
class StorageTreemap::FocusFrame final : public QWidget {
public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("visualizationFocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Clear of the card's rounded bottom corners.
        drawFocusRing(painter, QRectF(rect()).adjusted(2, 0, -2, -2), kFocusRadius);
    }

private:
    static constexpr double kFocusRadius = 12;
};

StorageTreemap::StorageTreemap(RendererRegistry registry, NodeInteraction& interaction, QWidget* parent,
                               RendererOverlays overlays)
    : QWidget(parent), m_registry(std::move(registry)),
      m_interaction(std::make_unique<HostInteraction>(interaction, *this)), m_desktop(&systemDesktopServices()),
      m_quickLook(std::make_unique<QuickLookState>(this)), m_overlayFactories(std::move(overlays)) {
    setObjectName(QStringLiteral("storageTreemap"));
    setMouseTracking(true);
    // A click on the visualisation takes the keyboard focus from whatever button had it, so the
    // preview key acts on the tiles.
    setFocusPolicy(Qt::StrongFocus);
    m_focusFrame = new FocusFrame(this);
}

StorageTreemap::~StorageTreemap() { m_renderer.reset(); }

void StorageTreemap::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    const RendererSpec spec = rendererSpecFor(inputs.viewMode);
    if (spec.kind != m_kind) {
        // The old renderer goes with its state before the new one is made.
        m_renderer.reset();
        m_kind = spec.kind;
        m_interaction->allowsZoomOut = spec.zoomOut;
        const auto factory = m_registry.find(spec.kind);
        if (factory != m_registry.end() && factory->second) {
            m_renderer = factory->second(*m_interaction, this);
            if (m_renderer) {
                m_renderer->setParent(this);
                m_renderer->setGeometry(rect());
                m_renderer->setMouseTracking(true);
                m_renderer->installEventFilter(this);
                m_renderer->show();
            }
        }
        // The new kind's overlay (made on its first showing) reaches the new renderer; the others hide.
        for (const auto& [kind, overlay] : m_overlays) {
            if (kind != spec.kind) overlay->hide();
        }
        const auto overlayFactory = m_overlayFactories.find(spec.kind);
        if (!m_overlays.contains(spec.kind) && overlayFactory != m_overlayFactories.end() && overlayFactory->second) {
            // Only a made overlay is kept: the map holds no null.
            if (RendererOverlay* made = overlayFactory->second(*this)) m_overlays.emplace(spec.kind, made);
        }
        if (const auto overlay = m_overlays.find(spec.kind); overlay != m_overlays.end()) {
            if (m_renderer) overlay->second->attach(*m_renderer);
            placeOverlays();
            overlay->second->show();
            overlay->second->raise();
        }
        m_focusFrame->raise();
    }
    if (m_renderer) m_renderer->setInputs(inputsTakenBy(spec, inputs));
}

void StorageTreemap::placeOverlays() {
    // The canvas frame: the host less its inset on the left, right and bottom.
    const int inset = static_cast<int>(AnalyticViews::kCanvasInset);
    for (const auto& [kind, overlay] : m_overlays) overlay->placeIn(rect().adjusted(inset, 0, -inset, -inset));
}

RendererOverlay* StorageTreemap::overlay(RendererKind kind) const {
    const auto found = m_overlays.find(kind);
    return found == m_overlays.end() ? nullptr : found->second;
}

void StorageTreemap::hoverChanged() {
    if (m_renderer) m_renderer->hoverChanged();
}

std::optional<NodePart> StorageTreemap::hoveredPart() const {
    return m_renderer ? m_renderer->hoveredPart() : std::nullopt;
}

void StorageTreemap::explainUnopenable() {
    const QString note = QString::fromStdString(UnlistedBytes::notOpenableNote());
    // Where the double click was: the pointer, or the middle of the view for a request without one.
    const QPoint at = rect().contains(mapFromGlobal(QCursor::pos())) ? QCursor::pos() : mapToGlobal(rect().center());
    QToolTip::showText(at, plainToolTip(note), this, QRect(), kNoteMilliseconds);
    m_noteShown.start();
    m_noteAt = at;
    emit openingRefused(note);
}

bool StorageTreemap::showsNote() const {
    // The pointer resting where the note appeared keeps it: it goes when the pointer leaves or its time ends.
    constexpr int kNoteReach = 8;
    return m_noteShown.isValid() && !m_noteShown.hasExpired(kNoteMilliseconds) &&
           (QCursor::pos() - m_noteAt).manhattanLength() <= kNoteReach;
}

const std::optional<std::string>& StorageTreemap::quickLookPath() const noexcept { return m_quickLook->path(); }

void StorageTreemap::setQuickLookPath(std::optional<std::string> path) {
    if (path) {
        m_quickLook->show(*path);
    } else {
        m_quickLook->close();
    }
}

void StorageTreemap::contextMenuEvent(QContextMenuEvent* event) {
    // The nested treemap answers a pointer's menu itself, for the tile under it; the menu key (or
    // Shift+F10) reaches the focused host in every view and opens the menu of the context node.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    if (!m_kind || (!byKeyboard && *m_kind == RendererKind::hierarchicalMap)) return;
    const ScanNode* node = contextNode();
    if (node == nullptr) return;
    const QPoint at = byKeyboard ? mapToGlobal(rect().center()) : event->globalPos();
    // The menu keeps only the node's resolved path, so a later node list cannot leave it dangling.
    showNodeContextMenu(
        *node, at, *m_desktop, [this](const std::string& path) { m_quickLook->show(path); }, this);
    event->accept();
}

void StorageTreemap::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

const ScanNode* StorageTreemap::contextNode() const {
    if (!m_inputs.nodes) return nullptr;
    return contextNodeFor(*m_inputs.nodes, m_interaction->hoveredNodeID(), m_interaction->selectedNodeID());
}

bool StorageTreemap::quickLookContextNode() {
    const ScanNode* node = contextNode();
    if (node == nullptr) return false;
    const auto path = localPath(*node, currentHomeFolder(), localItemExists);
    if (!path) return false;
    QuickLookState* preview = m_quickLook.get();
    if (m_renderer) {
        if (auto* own = m_renderer->findChild<QuickLookState*>(QString(), Qt::FindDirectChildrenOnly)) preview = own;
    }
    preview->show(*path);
    return true;
}

void StorageTreemap::resizeEvent(QResizeEvent* /*event*/) {
    if (m_renderer) m_renderer->setGeometry(rect());
    placeOverlays();
    m_focusFrame->setGeometry(rect());
}

void StorageTreemap::focusInEvent(QFocusEvent* event) {
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    m_focusFrame->setGeometry(rect());
    m_focusFrame->setVisible(byKeyboard);
    m_focusFrame->raise();
    QWidget::focusInEvent(event);
}

void StorageTreemap::focusOutEvent(QFocusEvent* event) {
    m_focusFrame->hide();
    QWidget::focusOutEvent(event);
}

bool StorageTreemap::eventFilter(QObject* watched, QEvent* event) {
    if (m_renderer && watched == m_renderer.get()) {
        // A renderer's own tooltip (or its hiding one where it has none) waits while the note shows.
        if (event->type() == QEvent::ToolTip && showsNote()) return true;
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            emit pointerMoved(m_renderer->mapToParent(move->position()));
        } else if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) {
            const auto* hover = static_cast<QHoverEvent*>(event);
            emit pointerMoved(m_renderer->mapToParent(hover->position()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvane::app
