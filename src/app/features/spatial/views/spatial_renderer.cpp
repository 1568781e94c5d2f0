/*
 * Draws one level of the scan as a block world and moves its camera by drag, wheel and buttons.
 * rebuildIfChanged keeps the scene in step with its key, and projected turns scene, shown camera
 * and highlights into a draw list that is kept until one of them changes. At rest, painting goes
 * through the base class to paintCanvas; during a drag or timed move, paintMovingFrame draws
 * straight onto the widget. Both try paintInLayer first and fall back to a single painter.
 * m_camera is the goal, and m_shown is what is drawn and picked on.
 */
#include "app/features/spatial/views/spatial_renderer.h"

#include <cmath>

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "app/design/color_scheme.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/views/painting.h"
#include "app/features/spatial/spatial_camera.h"
#include "app/features/spatial/spatial_scene_key.h"
#include "app/features/spatial/views/spatial_painting.h"

namespace quorvane::app {

void SpatialCameraProxy::dolly(double factor) {
    if (m_renderer) m_renderer->dollyCamera(factor);
}

void SpatialCameraProxy::reset() {
    if (m_renderer) m_renderer->resetCamera();
}

SpatialRenderer::SpatialRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {
    setObjectName(QStringLiteral("filesystem3DRenderer"));
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, [this] { advance(); });
}

// The base class must have the inputs before rebuildIfChanged reads them through inputs(). The
// proxy is linked again each time, so its calls reach this view.
void SpatialRenderer::setInputs(const RendererInputs& inputs) {
    AnalyticCanvasRenderer::setInputs(inputs);
    if (m_proxy) m_proxy->link(this);
    rebuildIfChanged(colorSchemeOf(this));
}

void SpatialRenderer::setCameraProxy(SpatialCameraProxy* proxy) {
    m_proxy = proxy;
    if (m_proxy) m_proxy->link(this);
}

void SpatialRenderer::rebuildIfChanged(ColorScheme scheme) {
    std::string key = spatialSceneKey(inputs(), scheme);
    if (key == m_sceneKey) return;
    // The key is empty only before the first build, as a built one has its dashes even without
    // nodes. The first scene therefore appears at its home camera, and later ones move there.
    const bool first = m_sceneKey.empty();
    m_sceneKey = std::move(key);
    static const std::vector<ScanNode> kNoNodes;
    m_scene = SpatialSceneBuilder::build(inputs().nodes ? *inputs().nodes : kNoNodes, inputs().colorMode,
                                         inputs().palette, inputs().sizeMode, inputs().zoomRootID, scheme);
    // The count stands for the scene in the kept projection: a new number makes the old draw list
    // stale without comparing any blocks.
    ++m_sceneBuilds;
    // The new scene's camera takes over from whatever orbit or dolly the old one had.
    if (first) {
        m_tick.stop();
        m_camera = m_shown = m_scene.camera;
    } else {
        moveCameraTo(m_scene.camera, SpatialCameraMath::kHomeSeconds);
    }
    invalidateFrame();
}

// The hover is a parameter because callers differ: a kept frame passes paintedHover, a moving
// frame the current hover, and hoverFootprint may pass none.
void SpatialRenderer::applyHighlights(const std::optional<std::string>& hovered) {
    static const std::set<std::string> kNoneRelated;
    const auto& related = inputs().relatedNodeIDs ? *inputs().relatedNodeIDs : kNoneRelated;
    applySpatialHighlights(m_scene, hovered, interaction().selectedNodeID(), related);
}

// Returns a reference into m_projection, which holds until the next call that projects anew. Call
// rebuildIfChanged first, since only the build count tells this method about a new scene.
const SpatialDrawList& SpatialRenderer::projected(QSizeF size, const std::optional<std::string>& hovered) {
    const auto& selected = interaction().selectedNodeID();
    const auto& related = inputs().relatedNodeIDs;
    if (!m_projection || m_projection->sceneBuilds != m_sceneBuilds || !(m_projection->camera == m_shown) ||
        m_projection->size != size || m_projection->hovered != hovered || m_projection->selected != selected ||
        m_projection->related != related) {
        // Highlights change the blocks' materials inside m_scene, so they must be in place before
        // the projection reads them. When the kept list still fits, neither step runs.
        applyHighlights(hovered);
        m_projection = Projection{m_sceneBuilds,
                                  m_shown,
                                  size,
                                  hovered,
                                  selected,
                                  related,
                                  SceneProjector::project(m_scene, m_shown, size, spatialLabelWidth)};
    }
    return m_projection->list;
}

void SpatialRenderer::dollyCamera(double factor) {
    if (m_sceneKey.empty()) return;
    // Works from the goal rather than the shown camera, so several quick wheel steps add up even
    // while a move is under way.
    moveCameraTo(SpatialCameraMath::dollied(m_camera, factor), SpatialCameraMath::kDollySeconds);
}

void SpatialRenderer::resetCamera() {
    if (m_sceneKey.empty()) return;
    moveCameraTo(m_scene.camera, SpatialCameraMath::kHomeSeconds);
}

void SpatialRenderer::moveCameraTo(const SpatialCamera& target, double seconds) {
    // The move starts from what is on screen, which keeps an interrupted move from jumping.
    m_moveFrom = m_shown;
    m_camera = target;
    m_moveSeconds = seconds;
    m_clock.start();
    m_tick.start();
    invalidateFrame();
}

void SpatialRenderer::advance() {
    // Progress follows the clock and not the number of ticks: 150 ms into a move of 0.6 s is 0.25.
    // A duration of zero counts as finished.
    const double t = m_moveSeconds > 0 ? static_cast<double>(m_clock.elapsed()) / 1000.0 / m_moveSeconds : 1.0;
    if (t >= 1) {
        // Copying the goal makes both cameras exactly equal at the end, so the kept projection can
        // be reused from then on.
        m_shown = m_camera;
        m_tick.stop();
    } else {
        m_shown = SpatialCameraMath::between(m_moveFrom, m_camera, t);
    }
    invalidateFrame();
}

SpatialDrawList SpatialRenderer::drawList() {
    rebuildIfChanged(colorSchemeOf(this));
    return projected(canvasRect().size(), interaction().hoveredNodeID());
}

void SpatialRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    rebuildIfChanged(scheme);
    const SpatialDrawList& list = projected(size, paintedHover());
    if (!paintInLayer(painter, list, size, paintedArea())) paintSpatialDrawList(painter, list, size, paintedArea());
}

// Paints the list into an image in bands and copies that image to the painter. Returns false
// before drawing anything if the pixels would not line up, so the caller can paint the list
// directly instead.
bool SpatialRenderer::paintInLayer(QPainter& painter, const SpatialDrawList& list, QSizeF size,
                                   const std::optional<QRectF>& area) {
    // Thousands of smoothed faces at twice the pixels take one processor tens of milliseconds; the
    // faces and labels are fills and text only, so bands cut them as one painter does. The blocks
    // gather in the middle rows: thin bands, taken in turn, share them out.
    const std::optional<double> scale = wholePixelScale(painter);
    if (!scale) return false;
    const double ratio = *scale;
    const QRectF part = area ? *area : QRectF(QPointF(0, 0), size);
    const QPointF origin = part.topLeft();
    // Only a part that starts on a device pixel is copied pixel for pixel.
    if (origin.x() * ratio != std::round(origin.x() * ratio) || origin.y() * ratio != std::round(origin.y() * ratio))
        return false;
    const QSize pixels(static_cast<int>(std::lround(part.width() * ratio)),
                       static_cast<int>(std::lround(part.height() * ratio)));
    if (pixels.isEmpty()) return false;
    // A partial repaint has its own image, so it does not overwrite the one for the whole canvas.
    QImage& layer = area ? m_hoverLayer : m_layer;
    repaintLayer(
        layer, pixels, ratio, QImage::Format_RGB32, list.background,
        [&](QPainter& band, const QRectF& bandArea) {
            // A band's coordinates start at the part's corner, while the list uses the canvas's.
            // The painter moves by -origin and the area by +origin: for a part at (100, 50), a
            // band area starting at (0, 20) becomes (100, 70).
            band.translate(-origin);
            paintSpatialDrawList(band, list, size, bandArea.translated(origin));
        },
        kLayerBands, BandedStrokes::fillsAndTextOnly, kBandsPerProcessor);
    painter.drawImage(origin, layer);
    return true;
}

// True from the press of the left button until its release, and while the timer runs. A view
// without a scene, content or room is left to the base class, which also paints the frames at
// rest.
bool SpatialRenderer::paintsDirectly() {
    if (!m_dragFrom && !m_tick.isActive()) return false;
    if (m_sceneKey.empty() || missingContent()) return false;
    return !canvasRect().isEmpty();
}

void SpatialRenderer::paintEvent(QPaintEvent* event) {
    if (!paintsDirectly()) return AnalyticCanvasRenderer::paintEvent(event);
    paintMovingFrame();
}

void SpatialRenderer::paintMovingFrame() {
    // The kept frame would be cleared, drawn, cut at its corners and copied for every camera step;
    // drawn here instead, the scene's own opaque background covers the canvas, and only the four
    // small corner squares are drawn apart to be cut.
    const ColorScheme scheme = colorSchemeOf(this);
    // Must come before projected, which would otherwise hand back the list of the old scene.
    rebuildIfChanged(scheme);
    const QRectF canvas = canvasRect();
    const double radius = AnalyticViews::kCanvasCornerRadius;
    const SpatialDrawList& list = projected(canvas.size(), interaction().hoveredNodeID());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The two rectangles form a cross that leaves out the corner squares. For a canvas of 800 by
    // 600 and a radius of 10 they measure 800 by 580 and 780 by 600.
    const QRectF across = canvas.adjusted(0, radius, 0, -radius);
    const QRectF down = canvas.adjusted(radius, 0, -radius, 0);
    painter.save();
    painter.setClipRegion(QRegion(across.toAlignedRect()) + QRegion(down.toAlignedRect()), Qt::IntersectClip);
    painter.translate(canvas.topLeft());
    if (!paintInLayer(painter, list, canvas.size(), std::nullopt)) paintSpatialDrawList(painter, list, canvas.size());
    // Lifts the clip and the shift, since the corner pieces lie outside the cross and are placed
    // in widget coordinates.
    painter.restore();
    // Each corner square as the kept frame has it: drawn over the canvas colour, then cut outside
    // the rounded edge, and laid over what lies behind the view.
    const double ratio = painter.deviceTransform().m11();
    QPainterPath rounded;
    rounded.addRoundedRect(canvas, radius, radius);
    for (const QRectF& corner : {QRectF(canvas.left(), canvas.top(), radius, radius),
                                 QRectF(canvas.right() - radius, canvas.top(), radius, radius),
                                 QRectF(canvas.left(), canvas.bottom() - radius, radius, radius),
                                 QRectF(canvas.right() - radius, canvas.bottom() - radius, radius, radius)}) {
        const QRect pixels = corner.toAlignedRect();
        // The piece is sized in device pixels: a square of 10 at a ratio of 2 needs 20 by 20.
        // Setting the ratio on the image lets the code below go on using logical units.
        QImage piece(pixels.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        piece.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so it has to be cleared before anything is blended
        // onto it.
        piece.fill(Qt::transparent);
        {
            // The inner block ends this painter before the finished piece is drawn onto the
            // widget.
            QPainter cut(&piece);
            cut.setRenderHint(QPainter::Antialiasing);
            cut.setRenderHint(QPainter::TextAntialiasing);
            // Moves the piece's corner to the origin, so that the path, canvas and corner can be
            // used in widget coordinates.
            cut.translate(-QPointF(pixels.topLeft()));
            cut.fillPath(rounded, AnalyticViews::canvasBackground(scheme));
            cut.save();
            cut.setClipRect(canvas);
            cut.translate(canvas.topLeft());
            paintSpatialDrawList(cut, list, canvas.size(), corner.translated(-canvas.topLeft()));
            cut.restore();
            // This mode removes what is already there according to the source's alpha. Black
            // counts only as full opacity, and the smoothed edge of the path leaves partly covered
            // pixels partly visible.
            cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            QPainterPath outside;
            outside.addRect(corner);
            cut.fillPath(outside.subtracted(rounded), QColor(Qt::black));
        }
        painter.drawImage(QPointF(pixels.topLeft()), piece);
    }
}

// Gives the canvas area to repaint when the hover on a node changes. An id that is not in this
// level, or a block with no drawn face, gives an empty rectangle.
std::optional<QRectF> SpatialRenderer::hoverFootprint(const std::string& id) {
    // A hover only lights its own block's faces; whatever lies in front is drawn again over them.
    rebuildIfChanged(colorSchemeOf(this));
    const auto block = m_scene.blockIndexByID.find(id);
    if (block == m_scene.blockIndexByID.end()) return QRectF();
    const QSizeF size = canvasRect().size();
    // Only the shapes matter here, so a kept list is good enough whatever highlights it was made
    // with, as long as scene, camera and size agree. Otherwise a new projection without a hover
    // replaces it.
    const SpatialDrawList& list = m_projection && m_projection->sceneBuilds == m_sceneBuilds &&
                                          m_projection->camera == m_shown && m_projection->size == size
                                      ? m_projection->list
                                      : projected(size, std::nullopt);
    // Starts as a null rectangle, which a union ignores, so the result is not stretched to the
    // canvas origin.
    QRectF footprint;
    for (const SpatialDrawItem& item : list.items) {
        if (item.role == SpatialDrawItem::Role::face && item.block == static_cast<int>(block->second)) {
            footprint |= item.polygon.boundingRect();
        }
    }
    if (footprint.isEmpty()) return QRectF();
    // The margin takes in the smoothed edges, which reach a little beyond the polygons.
    return footprint.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
}

std::optional<std::string> SpatialRenderer::hitAt(QPointF point) {
    // Picks with the shown camera and the label widths used for drawing, so a hit during a move
    // matches what is on screen.
    return SceneProjector::pick(m_scene, m_shown, canvasRect().size(), point, spatialLabelWidth);
}

std::optional<std::string> SpatialRenderer::nodeAt(QPointF widgetPos) {
    const QRectF canvas = canvasRect();
    if (!canvas.contains(widgetPos)) return std::nullopt;
    // Picking works in canvas coordinates, so the canvas's offset within the widget is taken off
    // first.
    return hitAt(widgetPos - canvas.topLeft());
}

void SpatialRenderer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mousePressEvent(event);
    event->accept();
    m_dragFrom = event->position();
    m_doubleClickPressed = false;
}

void SpatialRenderer::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        const QPointF delta = event->position() - *m_dragFrom;
        // Moving the start point along makes each delta the step since the last event and not the
        // whole drag, which would turn the camera too far.
        m_dragFrom = event->position();
        // A drag takes the camera from wherever it is shown, ending any move under way.
        m_tick.stop();
        m_camera = SpatialCameraMath::orbited(m_shown, delta.x(), delta.y(), canvasRect().width());
        // Both cameras are set alike, so a wheel step after the drag goes on from the orbited
        // position.
        m_shown = m_camera;
        invalidateFrame();
        return;
    }
    AnalyticCanvasRenderer::mouseMoveEvent(event);
}

void SpatialRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseReleaseEvent(event);
    event->accept();
    m_dragFrom.reset();
    // Every release is a click at its point, however far the pointer moved since the press.
    const int count = m_doubleClickPressed ? 2 : 1;
    m_doubleClickPressed = false;
    handleClick(event->position(), count);
}

void SpatialRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseDoubleClickEvent(event);
    event->accept();
    m_dragFrom = event->position();
    // Qt calls this in place of mousePressEvent for the second press, so the drag start is set
    // here too. The flag lasts until the release or the next plain press.
    m_doubleClickPressed = true;
}

void SpatialRenderer::handleClick(QPointF widgetPos, int clickCount) {
    const auto hit = nodeAt(widgetPos);
    if (!hit) return;
    if (clickCount > 1) {
        interaction().zoomInto(*hit);
        return;
    }
    // A click on the selected node clears the selection, and a click on another node moves it
    // there. A click that hits nothing has already returned and changes nothing.
    interaction().setSelectedNodeID(interaction().selectedNodeID() == hit ? std::nullopt : hit);
    update();
}

void SpatialRenderer::wheelEvent(QWheelEvent* event) {
    event->accept();
    const bool precise = !event->pixelDelta().isNull();
    // A plain wheel reports 120 for each common notch, so 240 becomes 2; a device with pixel
    // deltas passes them on unscaled, and wheelFactor is told which kind it gets.
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (delta == 0) return;
    dollyCamera(SpatialCameraMath::wheelFactor(delta, precise));
}

// A missing kind returned here also keeps paintsDirectly from drawing a moving frame.
std::optional<ZoomScope::Missing> SpatialRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButCapacity)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeSpatialRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<SpatialRenderer>(interaction, parent);
}

} // namespace quorvane::app
