#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include <QImage>
#include <QPen>

#include "app/features/force_graph/force_graph_layout.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Kraft-Graph": the zoom root's children as bubbles around a hub, folders with satellites of their
// own largest children. The simulation runs only when the memo key changes.
class ForceGraphRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr double kDimmedOpacity = 0.3;
    static constexpr double kHubDiameter = 10;

    ForceGraphRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const ForceGraphLayout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    // A body's disc and outline drawn once at the device's pixels and copied while its look and
    // place stay: large antialiased discs cost the raster engine many times more at a pixel ratio
    // of 2 than copying their pixels.
    struct BodySprite {
        struct Look {
            QPointF centre; // in device pixels
            double radius = 0;
            QRgb fill = 0;
            QRgb ring = 0;
            double ringWidth = 0;
            double ratio = 0;
            bool operator==(const Look&) const = default;
        };
        Look look;
        QPoint at; // the image's top left in device pixels
        QImage image;
    };
    void paintBody(QPainter& painter, std::size_t index, const ForceGraphLayout::Body& body, bool hovered,
                   const QColor& fill, const QPen& ring);

    MemoBox<ForceGraphLayout> m_layout;
    std::unordered_map<std::size_t, BodySprite> m_sprites; // by body index, twice, then once more if hovered
};

std::unique_ptr<TreemapRenderer> makeForceGraphRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
