/*
 * Turns hierarchy slices into a cached, rounded picture and mouse input into hover, selection and
 * zoom requests. setInputs builds or reuses the slices, and painting and hit testing both read
 * them through currentSet. A subclass supplies the draw list and the hit test in canvas
 * coordinates, so positions are shifted by the canvas origin on the way in and the painter is
 * translated on the way out. Whatever changes the picture clears m_frameCurrent, and the next
 * paintEvent renders the pixmap again before copying it to the widget.
 */
#include "app/features/radial/views/radial_renderer.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"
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
          // The explicit `this->` is needed because the constructor parameter of the same name
          // hides the accessor here. Clicking the node that is already selected clears the
          // selection.
          this->interaction().setSelectedNodeID(this->interaction().selectedNodeID() == id ? std::nullopt
                                                                                           : std::optional(id));
          // The selection is drawn into the frame through style(), so the cached picture is stale
          // once it changes.
          invalidateFrame();
      }),
      m_centreClicks([this](const std::string&) { this->interaction().zoomOut(); }) {
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // follow the pointer.
    setMouseTracking(true);
}

RadialRenderer::~RadialRenderer() = default;

void RadialRenderer::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    // The key leaves out the depth limit, which is fixed at construction, and the colours, labels
    // and palette, which affect only drawing. A change to those keeps the slices but still needs
    // the new frame requested below.
    m_memo.value(HierarchySliceSet::memoKey(m_inputs.revision, m_inputs.zoomRootID, m_inputs.sizeMode), [this] {
        return HierarchySliceSet::build(m_inputs.nodes, m_inputs.zoomRootID, m_inputs.sizeMode, m_maxDepth);
    });
    invalidateFrame();
}

void RadialRenderer::hoverChanged() { invalidateFrame(); }

const HierarchySliceSet& RadialRenderer::currentSet() const {
    // Stands in until setInputs has run, so callers always get a valid reference. It is static
    // because the function returns it by reference.
    static const HierarchySliceSet empty = HierarchySliceSet::build(nullptr, std::nullopt, TreemapSizeMode::logical, 0);
    const HierarchySliceSet* set = m_memo.current();
    return set ? *set : empty;
}

RadialStyle RadialRenderer::style() const {
    RadialStyle style;
    style.scheme = colorSchemeOf(this);
    style.colorMode = m_inputs.colorMode;
    style.labelMode = m_inputs.labelMode;
    style.palette = m_inputs.palette;
    style.hoveredNodeID = interaction().hoveredNodeID();
    style.selectedNodeID = interaction().selectedNodeID();
    style.zoomRootID = m_inputs.zoomRootID;
    // A borrowed pointer into m_inputs: the style must not be kept past the next setInputs.
    style.relatedNodeIDs = m_inputs.relatedNodeIDs.get();
    return style;
}

QRectF RadialRenderer::canvasRect() const {
    // A 400 by 300 widget gives a canvas at (10, 0) of 380 by 290. The clamp keeps a widget
    // narrower than 20 from producing a negative width.
    return QRectF(kRadialInset, 0, std::max(0.0, width() - 2 * kRadialInset), std::max(0.0, height() - kRadialInset));
}

std::optional<std::string> RadialRenderer::nodeAt(QPointF pos) const {
    // Over the empty note the zoom root's centre is not drawn, so it is not hit either.
    if (currentSet().slices().empty()) return std::nullopt;
    const HierarchySlice* slice = hitInCanvas(pos - canvasRect().topLeft());
    if (!slice) return std::nullopt;
    return currentSet().node(*slice).id;
}

RadialDrawList RadialRenderer::currentDrawList() const { return drawListFor(canvasRect().size()); }

void RadialRenderer::invalidateFrame() {
    m_frameCurrent = false;
    update();
}

void RadialRenderer::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    // Rounded to whole device pixels: a width of 401 at ratio 1.5 is 601.5 and becomes 602.
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    // Only a plain scaled device takes the cached frame pixel for pixel; anything else is drawn directly.
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio) {
        paintFrame(painter, scheme, false);
        return;
    }
    if (pixels.isEmpty()) return;
    // The scheme and the ratio are compared here as well because they can change without any call
    // to invalidateFrame.
    if (!m_frameCurrent || scheme != m_frameScheme || m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio) {
        if (m_frame.size() != pixels) m_frame = QPixmap(pixels);
        m_frame.setDevicePixelRatio(ratio);
        // Clears a reused pixmap; the margins around the canvas are not painted afterwards and
        // must stay transparent.
        m_frame.fill(Qt::transparent);
        QPainter framePainter(&m_frame);
        paintFrame(framePainter, scheme, true);
        m_frameScheme = scheme;
        m_frameCurrent = true;
        ++m_framePaints;
    }
    painter.drawPixmap(QPointF(0, 0), m_frame);
}

void RadialRenderer::paintFrame(QPainter& painter, ColorScheme scheme, bool intoFrame) {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background =
        scheme == ColorScheme::dark ? QColor::fromRgbF(0.019f, 0.019f, 0.019f) : QColor(Qt::white);
    QPainterPath rounded;
    rounded.addRoundedRect(canvas, kRadialCornerRadius, kRadialCornerRadius);
    if (intoFrame) {
        // A clip path would send every fill through a mask; a rectangle clip is free, and the four
        // corners are cut out of the finished frame instead.
        painter.fillRect(canvas, background);
        painter.setClipRect(canvas);
    } else {
        painter.fillPath(rounded, background);
        painter.setClipPath(rounded);
    }
    // The inner save covers only the shift to canvas coordinates. It has to be undone before the
    // corners are cut, since their path is in widget coordinates.
    painter.save();
    painter.translate(canvas.topLeft());
    if (const auto missing = missingContent()) {
        drawEmptyNote(painter, QRectF(QPointF(0, 0), canvas.size()), ZoomScope::emptyNote(*missing),
                      secondaryForeground(scheme));
    } else {
        paintRadialDrawList(painter, drawListFor(canvas.size()), background);
    }
    painter.restore();
    if (intoFrame) {
        QPainterPath corners;
        corners.addRect(canvas);
        // This mode removes what is already there in proportion to the alpha of the fill, so the
        // black itself never shows and the antialiased edge fades smoothly.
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
    // Moves within one node write nothing; leaving a node for empty space writes none.
    if (id != interaction().hoveredNodeID()) interaction().setHoveredNodeID(std::move(id));
}

void RadialRenderer::leaveEvent(QEvent* event) {
    TreemapRenderer::leaveEvent(event);
    if (interaction().hoveredNodeID()) interaction().setHoveredNodeID(std::nullopt);
}

void RadialRenderer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mousePressEvent(event);
    event->accept();
    m_clicks.press();
    m_centreClicks.press();
}

void RadialRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseReleaseEvent(event);
    event->accept();
    // A single click waits out the double-click interval, so a double click zooms without selecting.
    const int interval = QApplication::doubleClickInterval();
    // Each release goes to both disambiguators, one with an identifier and the other with none, so
    // both see the full press and release whichever area was hit.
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
    m_clicks.doubleClick();
    m_centreClicks.doubleClick();
    if (const auto id = nodeAt(event->position())) interaction().zoomInto(*id);
}

bool RadialRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        // Fonts and colours may now differ from those in the pixmap. Only the flag is cleared, so
        // the picture is rendered again at the next paint.
        m_frameCurrent = false;
    }
    return TreemapRenderer::event(event);
}

} // namespace quorvane::app
