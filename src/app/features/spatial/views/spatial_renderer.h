#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QImage>
#include <QPointer>
#include <QTimer>

#include "app/core/animation_clock.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"
#include "app/features/spatial/scene_projector.h"

namespace quorvane::app {

class SpatialRenderer;

// The camera buttons' handle on whichever 3-D view is current: the view links itself whenever it
// is made or given inputs. Without a view, dolly and reset do nothing.
class SpatialCameraProxy {
public:
    void link(SpatialRenderer* renderer) { m_renderer = renderer; }
    SpatialRenderer* renderer() const { return m_renderer.data(); }
    void dolly(double factor);
    void reset();

private:
    QPointer<SpatialRenderer> m_renderer;
};

// "3D-Welt": one level as a block world, drawn with QPainter from the scene builder's scene.
// Dragging orbits about the focus point, the wheel and the camera buttons dolly, every mouse
// release is a click at its point (a second release of a double click zooms into the block).
class SpatialRenderer final : public AnalyticCanvasRenderer {
public:
    SpatialRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    void setInputs(const RendererInputs& inputs) override;
    // The proxy to link now and at every new input; it must outlive this view or be unlinked.
    void setCameraProxy(SpatialCameraProxy* proxy);

    // p -> F + factor (p - F) over 0.25 s.
    void dollyCamera(double factor);
    // Back to the home position, aimed at the focus point, over 0.35 s.
    void resetCamera();

    const std::string& sceneKey() const noexcept { return m_sceneKey; }
    std::size_t sceneBuilds() const noexcept { return m_sceneBuilds; }
    const SpatialScene& scene() const noexcept { return m_scene; }
    // Where the camera is going (what later moves start from) and where it is shown now.
    const SpatialCamera& camera() const noexcept { return m_camera; }
    const SpatialCamera& shownCamera() const noexcept { return m_shown; }
    const SpatialCamera& homeCamera() const noexcept { return m_scene.camera; }
    bool isMoving() const noexcept { return m_tick.isActive(); }
    // The block under a widget position, none elsewhere.
    std::optional<std::string> nodeAt(QPointF widgetPos);
    // The frame as it would be drawn now, in canvas pixels.
    SpatialDrawList drawList();

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    // The scene's own opaque background covers whatever of the canvas it is drawn into.
    bool paintsOpaqueCanvas() const noexcept override { return true; }
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuildIfChanged(ColorScheme scheme);
    // While the camera moves every frame differs: drawn straight onto the device, not into a kept frame.
    bool paintsDirectly();
    void paintMovingFrame();
    // The whole canvas, or the area a hover repaints, at a whole pixel scale: drawn into an image in
    // bands on several processors and copied, in canvas coordinates. False, with nothing drawn,
    // at any other scale.
    bool paintInLayer(QPainter& painter, const SpatialDrawList& list, QSizeF size, const std::optional<QRectF>& area);
    void moveCameraTo(const SpatialCamera& target, double seconds);
    void advance();
    void handleClick(QPointF widgetPos, int clickCount);
    void applyHighlights(const std::optional<std::string>& hovered);
    // The frame's list for the shown camera, the canvas size and the highlights, projected again
    // only when one of them changed.
    const SpatialDrawList& projected(QSizeF size, const std::optional<std::string>& hovered);

    std::string m_sceneKey;
    std::size_t m_sceneBuilds = 0;
    SpatialScene m_scene;
    SpatialCamera m_camera;
    SpatialCamera m_shown;
    SpatialCamera m_moveFrom;
    double m_moveSeconds = 0;
    AnimationStopwatch m_clock;
    QTimer m_tick;
    SpatialCameraProxy* m_proxy = nullptr;
    std::optional<QPointF> m_dragFrom;
    bool m_doubleClickPressed = false;

    struct Projection {
        std::size_t sceneBuilds = 0;
        SpatialCamera camera;
        QSizeF size;
        std::optional<std::string> hovered;
        std::optional<std::string> selected;
        std::shared_ptr<const std::set<std::string>> related;
        SpatialDrawList list;
    };
    std::optional<Projection> m_projection;
    // The last frame and hover area drawn in bands; their memory is kept for the next of their size.
    static constexpr int kLayerBands = 32;
    static constexpr int kBandsPerProcessor = 4;
    QImage m_layer;
    QImage m_hoverLayer;
};

std::unique_ptr<TreemapRenderer> makeSpatialRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
