/*
 * Paints a slice hierarchy in a rounded canvas and turns mouse input into hover, selection and
 * zoom. setInputs refreshes the memoised slice set that drawing and hit tests read through
 * currentSet; subclasses supply the shapes and the slice under a point. paintEvent builds three
 * pixmaps in turn: the plain layer, a copy with the selection outline, and the shown frame with
 * the hover. A change at one stage redoes that stage and the later ones, so a hover change need
 * only repaint the old and new hover areas.
 */
#include "app/features/sunburst_icicle/views/radial_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kRadialInset = 10;
constexpr double kRadialCornerRadius = 10;
// The centre click carries no node; its disambiguator only needs some identifier.
const std::string kRadialCentreClick = "centre";

} // namespace

RadialRenderer::RadialRenderer(NodeInteraction& interaction, QWidget* parent, std::int64_t maxDepth)
    : TreemapRenderer(interaction, parent), m_maxDepth(maxDepth), m_clicks([this](const std::string& id) {
          // A click on the selected node clears the selection. The accessor needs this-> because
          // the constructor's parameter of the same name hides it.
          this->interaction().setSelectedNodeID(this->interaction().selectedNodeID() == id ? std::nullopt
                                                                                           : std::optional(id));
          // Drawn over the kept layer.
          update();
      }),
      m_centreClicks([this](const std::string&) { this->interaction().zoomOut(); }) {
    // Without tracking Qt sends moves only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
}

RadialRenderer::~RadialRenderer() = default;

void RadialRenderer::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    // Called to fill the memo; the set is read later through current(). Colour mode, label mode
    // and palette are not in the key, as build does not take them. A new node list must come with
    // a new revision.
    m_memo.value(HierarchySliceSet::memoKey(m_inputs.revision, m_inputs.zoomRootID, m_inputs.sizeMode), [this] {
        return HierarchySliceSet::build(m_inputs.nodes, m_inputs.zoomRootID, m_inputs.sizeMode, m_maxDepth);
    });
    // The layer is drawn again only when what it shows changed (layerKey).
    update();
}

std::string RadialRenderer::layerKey(ColorScheme scheme, QSize pixels, double ratio) const {
    // The node list and the related set are held by the inputs, so their addresses name them.
    const auto address = [](const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); };
    // Whatever changes the layer's pixels has to be in this key or clear m_frameCurrent, as
    // event() does. Hover and selection stay out because they are drawn over the layer. The z or t
    // tells a missing zoom root from one whose id equals the fallback.
    return address(m_inputs.nodes.get()) + "|" + address(m_inputs.relatedNodeIDs.get()) + "|" +
           std::to_string(m_inputs.revision) + "|" + m_inputs.zoomRootID.value_or("") + "|" +
           (m_inputs.zoomRootID ? "z" : "t") + "|" + std::to_string(static_cast<int>(m_inputs.sizeMode)) + "|" +
           std::to_string(static_cast<int>(m_inputs.colorMode)) + "|" +
           std::to_string(static_cast<int>(m_inputs.labelMode)) + "|" +
           std::to_string(static_cast<int>(m_inputs.palette)) + "|" + std::to_string(static_cast<int>(scheme)) + "|" +
           std::to_string(pixels.width()) + "x" + std::to_string(pixels.height()) + "|" + std::to_string(ratio);
}

// The frame is kept: the hover is drawn over it, and only where it was and where it goes is repainted.
void RadialRenderer::hoverChanged() {
    m_changedArea = hoverRepaintArea();
    if (!m_changedArea.isEmpty()) update(m_changedArea);
}

QRect RadialRenderer::hoverRepaintArea() const {
    // Only a frame that stays as drawn can be shown in part: current, of this scheme, with the
    // selection it shows.
    const ColorScheme scheme = colorSchemeOf(this);
    if (!m_frameCurrent || m_hoverless.isNull() || scheme != m_layerScheme ||
        interaction().selectedNodeID() != m_shownSelection) {
        return rect();
    }
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    // m_shownHover is what the last paint drew, not the last hover asked for, so several changes
    // between two paints are all measured against what is on screen.
    if (hover == m_shownHover) return {};
    const std::optional<QRectF> area =
        hover ? hoverArea(hoverList(m_list, *hover, scheme), m_frame.devicePixelRatio()) : std::nullopt;
    QRect changed;
    // The old hover's area has to be restored and the new one's drawn. Either may be missing: a
    // null rectangle united with another gives the other.
    if (m_shownArea) changed = m_shownArea->toAlignedRect();
    if (area) changed = changed.united(area->toAlignedRect());
    return changed.intersected(rect());
}

const HierarchySliceSet& RadialRenderer::currentSet() const {
    static const HierarchySliceSet empty = HierarchySliceSet::build(nullptr, std::nullopt, TreemapSizeMode::logical, 0);
    const HierarchySliceSet* set = m_memo.current();
    return set ? *set : empty;
}

RadialStyle RadialRenderer::style(bool withMarks) const {
    RadialStyle style;
    style.scheme = colorSchemeOf(this);
    style.colorMode = m_inputs.colorMode;
    style.labelMode = m_inputs.labelMode;
    style.palette = m_inputs.palette;
    // Hover and selection stay out of the layer's style: layerKey does not cover them, so the
    // layer would keep old marks.
    if (withMarks) {
        style.hoveredNodeID = interaction().hoveredNodeID();
        style.selectedNodeID = interaction().selectedNodeID();
    }
    style.zoomRootID = m_inputs.zoomRootID;
    // A borrowed pointer: a style must not be used after setInputs has replaced the inputs that
    // hold the set.
    style.relatedNodeIDs = m_inputs.relatedNodeIDs.get();
    return style;
}

QRectF RadialRenderer::canvasRect() const {
    // A 300 by 200 widget gives a 280 by 190 canvas at (10, 0). A widget narrower than 20 is
    // clamped to width 0, which paintFrame skips as empty.
    return QRectF(kRadialInset, 0, std::max(0.0, width() - 2 * kRadialInset), std::max(0.0, height() - kRadialInset));
}

std::optional<std::string> RadialRenderer::nodeAt(QPointF pos) const {
    // Over the empty note the zoom root's centre is not drawn, so it is not hit either.
    if (currentSet().slices().empty()) return std::nullopt;
    // Subclasses hit-test in canvas coordinates: widget (25, 40) becomes (15, 40).
    const HierarchySlice* slice = hitInCanvas(pos - canvasRect().topLeft());
    if (!slice) return std::nullopt;
    return currentSet().node(*slice).id;
}

RadialDrawList RadialRenderer::currentDrawList() const { return drawListFor(canvasRect().size(), style()); }

RadialDrawList RadialRenderer::hoverList(const RadialDrawList& list, const std::string& id, ColorScheme scheme) const {
    RadialDrawList hover;
    const std::vector<ScanNode>& nodes = currentSet().nodes();
    std::optional<std::uint32_t> index;
    for (const RadialShape& shape : list.shapes) {
        // The list may date from the last paint while nodes() already belongs to a newer set, so
        // an index can lie past the end. Such shapes, and those without a node, are skipped.
        if (!shape.node || *shape.node >= nodes.size() || nodes[*shape.node].id != id) continue;
        // A hovered node shows its colour whole; one that already does looks the same hovered.
        if (shape.fill.alphaF() >= 1) return {};
        RadialShape shown = shape;
        shown.fill.setAlphaF(1);
        shown.selected = interaction().selectedNodeID() == id;
        hover.shapes.push_back(std::move(shown));
        index = shape.node;
    }
    if (!index) return {};
    // The texts lie in their own shape and take the colour that reads on it.
    const QColor ground = AnalyticViews::canvasBackground(scheme);
    for (const RadialText& text : list.texts) {
        if (text.node != index) continue;
        RadialText shown = text;
        // The label colour is worked out again because the fill under it is now opaque. front()
        // exists here, as index is set only after a shape was added.
        shown.color = labelColorOn(hover.shapes.front().fill, ground);
        hover.texts.push_back(std::move(shown));
    }
    return hover;
}

void RadialRenderer::paintSelection(QPainter& painter, const RadialDrawList& list, const std::string& id) const {
    const std::vector<ScanNode>& nodes = currentSet().nodes();
    for (const RadialShape& shape : list.shapes) {
        if (shape.node && *shape.node < nodes.size() && nodes[*shape.node].id == id) {
            painter.strokePath(shape.path, QPen(Qt::white, 2));
        }
    }
}

std::optional<QRectF> RadialRenderer::hoverArea(const RadialDrawList& hover, double ratio) const {
    if (hover.shapes.empty()) return std::nullopt;
    QRectF bounds;
    for (const RadialShape& shape : hover.shapes) bounds |= shape.path.boundingRect();
    for (const RadialText& text : hover.texts) bounds |= text.box;
    // The outline, 2 points wide when selected, and a pixel of smoothing.
    constexpr double kReach = 2;
    const QRectF canvas = canvasRect();
    const QRectF within =
        bounds.adjusted(-kReach, -kReach, kReach, kReach).translated(canvas.topLeft()).intersected(canvas);
    if (within.isEmpty()) return std::nullopt;
    // Grown outwards to whole device pixels, so paintEvent can copy the area back pixel for pixel.
    // At ratio 1.5 a left edge of 11.3 becomes floor(16.95) / 1.5 = 10.67 and a right edge of 20.1
    // becomes ceil(30.15) / 1.5 = 20.67.
    return QRectF(QPointF(std::floor(within.left() * ratio) / ratio, std::floor(within.top() * ratio) / ratio),
                  QPointF(std::ceil(within.right() * ratio) / ratio, std::ceil(within.bottom() * ratio) / ratio));
}

void RadialRenderer::invalidateFrame() {
    m_frameCurrent = false;
    update();
}

void RadialRenderer::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    // Only a plain scaled device takes the cached frame pixel for pixel; anything else is drawn directly.
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio) {
        // The style carries no marks because paintFrame draws them itself: the selection since
        // intoFrame is false, the hover from its argument.
        paintFrame(painter, scheme, false, drawListFor(canvasRect().size(), style(false)), hover);
        return;
    }
    if (pixels.isEmpty()) return;
    const std::string key = layerKey(scheme, pixels, ratio);
    const std::optional<std::string>& selection = interaction().selectedNodeID();
    if (!m_frameCurrent || key != m_layerKey) {
        m_list = drawListFor(canvasRect().size(), style(false));
        m_layer = QPixmap(pixels);
        m_layer.setDevicePixelRatio(ratio);
        m_layer.fill(Qt::transparent);
        QPainter framePainter(&m_layer);
        paintFrame(framePainter, scheme, true, m_list, std::nullopt);
        framePainter.end();
        m_layerKey = key;
        m_layerScheme = scheme;
        m_frameCurrent = true;
        m_shownSelection = std::nullopt;
        // A null m_hoverless makes the next step run even when nothing is selected, which carries
        // the new layer on into m_frame.
        m_hoverless = QPixmap();
        ++m_framePaints;
    }
    if (m_hoverless.isNull() || selection != m_shownSelection) {
        // The selection's white outline over the layer: the frame the hover is drawn over.
        m_hoverless = m_layer;
        // QPixmap shares its data until written to, so painting on the copy detaches it and
        // m_layer stays free of the outline.
        if (selection && !missingContent()) {
            QPainter framePainter(&m_hoverless);
            framePainter.setRenderHint(QPainter::Antialiasing);
            framePainter.setClipRect(canvasRect());
            framePainter.translate(canvasRect().topLeft());
            paintSelection(framePainter, m_list, *selection);
            framePainter.end();
            // The outline may have reached into the corners already cut out of the layer, so they
            // are cut again. DestinationOut erases by the fill's alpha; its colour does not
            // matter.
            QPainterPath corners;
            corners.addRect(canvasRect());
            QPainterPath rounded;
            rounded.addRoundedRect(canvasRect(), kRadialCornerRadius, kRadialCornerRadius);
            QPainter cut(&m_hoverless);
            cut.setRenderHint(QPainter::Antialiasing);
            cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            cut.fillPath(corners.subtracted(rounded), Qt::black);
        }
        m_frame = m_hoverless;
        m_shownSelection = selection;
        // The new frame carries no hover yet. Forgetting the shown one makes the next step draw a
        // current hover again and restore nothing.
        m_shownHover.reset();
        m_shownArea.reset();
    }
    if (hover != m_shownHover) {
        // The last hover's area back from the frame without hover, the new one drawn over it.
        const RadialDrawList shown = hover ? hoverList(m_list, *hover, scheme) : RadialDrawList{};
        const std::optional<QRectF> area = hoverArea(shown, ratio);
        if (m_shownArea || area) {
            QPainter framePainter(&m_frame);
            if (m_shownArea) {
                // Source replaces the pixels, alpha included; blending would leave the old hover
                // showing wherever the kept frame is translucent.
                framePainter.setCompositionMode(QPainter::CompositionMode_Source);
                // The source rectangle is in pixmap pixels: at ratio 2 an area at (10, 5) of 20 by
                // 10 is read from (20, 10) at 40 by 20.
                framePainter.drawPixmap(*m_shownArea, m_hoverless,
                                        QRectF(m_shownArea->topLeft() * ratio, m_shownArea->size() * ratio));
                framePainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            // Without an area paintFrame would draw the whole canvas again, so it is called only
            // when the hover changes pixels.
            if (area) paintFrame(framePainter, scheme, true, m_list, hover, area);
            ++m_hoverPaints;
        }
        m_shownHover = hover;
        m_shownArea = area;
    }
    painter.drawPixmap(QPointF(0, 0), m_frame);
}

void RadialRenderer::paintFrame(QPainter& painter, ColorScheme scheme, bool intoFrame, const RadialDrawList& list,
                                const std::optional<std::string>& hover, const std::optional<QRectF>& area) {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = AnalyticViews::canvasBackground(scheme);
    QPainterPath rounded;
    rounded.addRoundedRect(canvas, kRadialCornerRadius, kRadialCornerRadius);
    if (area) {
        painter.setClipRect(*area);
    } else if (intoFrame) {
        // A clip path would send every fill through a mask; a rectangle clip is free, and the four
        // corners are cut out of the finished frame instead.
        painter.fillRect(canvas, background);
        painter.setClipRect(canvas);
    } else {
        painter.fillPath(rounded, background);
        painter.setClipPath(rounded);
    }
    painter.save();
    painter.translate(canvas.topLeft());
    if (const auto missing = missingContent()) {
        if (!area) {
            drawEmptyNote(painter, QRectF(QPointF(0, 0), canvas.size()), ZoomScope::emptyNote(*missing),
                          secondaryForeground(scheme));
        }
    } else {
        if (!area) paintRadialDrawList(painter, list, background);
        // Onto a device of its own the selection is drawn with the rest; the cached frame draws it over its layer.
        if (!area && !intoFrame && interaction().selectedNodeID()) {
            paintSelection(painter, list, *interaction().selectedNodeID());
        }
        // The hovered shape over the rest, its texts with it.
        if (hover) paintRadialDrawList(painter, hoverList(list, *hover, scheme), background);
    }
    painter.restore();
    // The inner restore undid only the shift to the canvas's origin. The clip set above still
    // holds, so with an area the cut stays inside it.
    if (intoFrame) {
        QPainterPath corners;
        corners.addRect(area ? area->intersected(canvas) : canvas);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(corners.subtracted(rounded), Qt::black);
    }
    painter.restore();
}

std::optional<ZoomScope::Missing> RadialRenderer::missingContent() {
    if (!currentSet().slices().empty()) return std::nullopt;
    return ZoomScope::Missing::items;
}

void RadialRenderer::resizeEvent(QResizeEvent* event) {
    TreemapRenderer::resizeEvent(event);
    invalidateFrame();
}

void RadialRenderer::mouseMoveEvent(QMouseEvent* event) {
    auto id = nodeAt(event->position());
    if (id != interaction().hoveredNodeID()) interaction().setHoveredNodeID(std::move(id));
}

void RadialRenderer::leaveEvent(QEvent* event) {
    TreemapRenderer::leaveEvent(event);
    if (interaction().hoveredNodeID()) interaction().setHoveredNodeID(std::nullopt);
}

void RadialRenderer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mousePressEvent(event);
    event->accept();
    // Both are told of the press, as which of them the click belongs to is settled at the release.
    m_clicks.press();
    m_centreClicks.press();
}

void RadialRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseReleaseEvent(event);
    event->accept();
    // A single click waits out the double-click interval, so a double click zooms without selecting.
    const int interval = QApplication::doubleClickInterval();
    // Each left release goes to both, one with the centre's or a node's id and the other with
    // none. The centre wins over a node hit at the same point.
    if (!currentSet().slices().empty() && zoomsOutAt(event->position() - canvasRect().topLeft())) {
        m_centreClicks.release(kRadialCentreClick, interval);
        m_clicks.release(std::nullopt, interval);
    } else {
        m_clicks.release(nodeAt(event->position()), interval);
        m_centreClicks.release(std::nullopt, interval);
    }
}

void RadialRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseDoubleClickEvent(event);
    event->accept();
    // Qt sends press, release, double click, release: this takes the place of the second press,
    // and another release still follows. Both are told before zoomInto runs.
    m_clicks.doubleClick();
    m_centreClicks.doubleClick();
    if (const auto id = nodeAt(event->position())) interaction().zoomInto(*id);
}

bool RadialRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        // Font, style and palette changes are not in layerKey, so the old layer would stay in use.
        // The flag is cleared before the base class handles the event, so a repaint it starts
        // draws the layer anew.
        m_frameCurrent = false;
    }
    return TreemapRenderer::event(event);
}

} // namespace quorvane::app
