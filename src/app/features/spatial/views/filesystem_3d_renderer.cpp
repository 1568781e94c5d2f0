/*
 * Shows one level of the scan as a block world that can be orbited, dollied and clicked. New
 * inputs, a paint or a request for the draw list lead through rebuildIfChanged, which replaces the
 * scene only when its key differs; drawing then writes the highlights into the scene and projects
 * it. Two cameras are kept: m_camera is where the view is heading, m_shown is what is drawn and
 * picked on. A timer carries m_shown to m_camera, while a drag sets both at once.
 */
#include "app/features/spatial/views/filesystem_3d_renderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/design/color_scheme.h"
#include "app/features/spatial/spatial_camera.h"
#include "app/features/spatial/spatial_scene_key.h"
#include "app/features/spatial/views/spatial_painting.h"

namespace quorvane::app {

// Without a linked renderer the call does nothing.
void Filesystem3DCameraProxy::dolly(double factor) {
    if (m_renderer) m_renderer->dollyCamera(factor);
}

void Filesystem3DCameraProxy::reset() {
    if (m_renderer) m_renderer->resetCamera();
}

Filesystem3DRenderer::Filesystem3DRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {
    setObjectName(QStringLiteral("filesystem3DRenderer"));
    // A step every 16 ms gives about 60 a second. advance works from elapsed time, so a late tick
    // makes a larger step and the move still ends on time.
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, [this] { advance(); });
}

// The base class takes the inputs first, because rebuildIfChanged reads them back through
// inputs().
void Filesystem3DRenderer::setInputs(const RendererInputs& inputs) {
    AnalyticCanvasRenderer::setInputs(inputs);
    if (m_proxy) m_proxy->link(this);
    rebuildIfChanged(colorSchemeOf(this));
}

void Filesystem3DRenderer::setCameraProxy(Filesystem3DCameraProxy* proxy) {
    m_proxy = proxy;
    if (m_proxy) m_proxy->link(this);
}

void Filesystem3DRenderer::rebuildIfChanged(ColorScheme scheme) {
    std::string key = spatialSceneKey(inputs(), scheme);
    if (key == m_sceneKey) return;
    // A built key contains its dashes even with no nodes, so an empty m_sceneKey means that no
    // scene was built yet. The first scene starts at its home camera; later ones glide there.
    const bool first = m_sceneKey.empty();
    m_sceneKey = std::move(key);
    static const std::vector<ScanNode> kNoNodes;
    m_scene = Filesystem3DSceneBuilder::build(inputs().nodes ? *inputs().nodes : kNoNodes, inputs().colorMode,
                                              inputs().palette, inputs().sizeMode, inputs().zoomRootID, scheme);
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

// Hover, selection and related nodes are not part of the scene key, so they are written into the
// existing scene before each projection instead of causing a rebuild.
void Filesystem3DRenderer::applyHighlights() {
    static const std::set<std::string> kNoneRelated;
    const auto& related = inputs().relatedNodeIDs ? *inputs().relatedNodeIDs : kNoneRelated;
    applySpatialHighlights(m_scene, interaction().hoveredNodeID(), interaction().selectedNodeID(), related);
}

// Starts from the goal m_camera, not from m_shown, so wheel steps that arrive during a move add up
// instead of being partly lost.
void Filesystem3DRenderer::dollyCamera(double factor) {
    if (m_sceneKey.empty()) return;
    moveCameraTo(SpatialCameraMath::dollied(m_camera, factor), SpatialCameraMath::kDollySeconds);
}

void Filesystem3DRenderer::resetCamera() {
    if (m_sceneKey.empty()) return;
    moveCameraTo(m_scene.camera, SpatialCameraMath::kHomeSeconds);
}

// The move begins at the camera now on screen, so interrupting an earlier move causes no jump.
void Filesystem3DRenderer::moveCameraTo(const SpatialCamera& target, double seconds) {
    m_moveFrom = m_shown;
    m_camera = target;
    m_moveSeconds = seconds;
    m_clock.start();
    m_tick.start();
    invalidateFrame();
}

void Filesystem3DRenderer::advance() {
    // t is the share of the move's time that has passed: 125 ms into a move of 0.5 s gives 0.25. A
    // duration of zero gives 1 and ends the move on its first tick.
    const double t = m_moveSeconds > 0 ? static_cast<double>(m_clock.elapsed()) / 1000.0 / m_moveSeconds : 1.0;
    if (t >= 1) {
        // The last step copies the goal, so both cameras are exactly equal once the timer stops.
        m_shown = m_camera;
        m_tick.stop();
    } else {
        m_shown = SpatialCameraMath::between(m_moveFrom, m_camera, t);
    }
    invalidateFrame();
}

SpatialDrawList Filesystem3DRenderer::drawList() {
    rebuildIfChanged(colorSchemeOf(this));
    applyHighlights();
    return SceneProjector::project(m_scene, m_shown, canvasRect().size(), spatialLabelWidth);
}

void Filesystem3DRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    rebuildIfChanged(scheme);
    applyHighlights();
    paintSpatialDrawList(painter, SceneProjector::project(m_scene, m_shown, size, spatialLabelWidth), size);
}

std::optional<std::string> Filesystem3DRenderer::hitAt(QPointF point) {
    return SceneProjector::pick(m_scene, m_shown, canvasRect().size(), point, spatialLabelWidth);
}

std::optional<std::string> Filesystem3DRenderer::nodeAt(QPointF widgetPos) {
    const QRectF canvas = canvasRect();
    if (!canvas.contains(widgetPos)) return std::nullopt;
    return hitAt(widgetPos - canvas.topLeft());
}

void Filesystem3DRenderer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mousePressEvent(event);
    event->accept();
    m_dragFrom = event->position();
    m_doubleClickPressed = false;
}

void Filesystem3DRenderer::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        const QPointF delta = event->position() - *m_dragFrom;
        // The start point follows the pointer, so each delta covers only the step since the last
        // event.
        m_dragFrom = event->position();
        // A drag takes the camera from wherever it is shown, ending any move under way.
        m_tick.stop();
        m_camera = SpatialCameraMath::orbited(m_shown, delta.x(), delta.y(), canvasRect().width());
        m_shown = m_camera;
        invalidateFrame();
        return;
    }
    AnalyticCanvasRenderer::mouseMoveEvent(event);
}

void Filesystem3DRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseReleaseEvent(event);
    event->accept();
    m_dragFrom.reset();
    // Every release is a click at its point, however far the pointer moved since the press.
    const int count = m_doubleClickPressed ? 2 : 1;
    m_doubleClickPressed = false;
    handleClick(event->position(), count);
}

void Filesystem3DRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseDoubleClickEvent(event);
    event->accept();
    m_dragFrom = event->position();
    m_doubleClickPressed = true;
}

void Filesystem3DRenderer::handleClick(QPointF widgetPos, int clickCount) {
    const auto hit = nodeAt(widgetPos);
    if (!hit) return;
    if (clickCount > 1) {
        interaction().zoomInto(*hit);
        return;
    }
    // Clicking the node that is already selected clears the selection.
    interaction().setSelectedNodeID(interaction().selectedNodeID() == hit ? std::nullopt : hit);
    update();
}

void Filesystem3DRenderer::wheelEvent(QWheelEvent* event) {
    event->accept();
    const bool precise = !event->pixelDelta().isNull();
    // angleDelta counts 120 for one notch of a common wheel, so 240 becomes 2 notches; pixel
    // deltas are passed on as they are.
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    // A purely sideways scroll has no vertical part and leaves the camera alone.
    if (delta == 0) return;
    dollyCamera(SpatialCameraMath::wheelFactor(delta, precise));
}

std::optional<ZoomScope::Missing> Filesystem3DRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButCapacity)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeFilesystem3DRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<Filesystem3DRenderer>(interaction, parent);
}

} // namespace quorvane::app
