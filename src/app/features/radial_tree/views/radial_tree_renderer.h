#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include "app/features/radial_tree/radial_tree_layout.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Stammbaum": three levels below the zoom root as a radial tree, leaves on the outer circle. The
// frame without hover is drawn once per look into a layer (labels placed once per layout); a hover
// redraws only the area of its branch, dot and label.
class RadialTreeRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr double kDimmedOpacity = 0.3;
    static constexpr double kFolderDot = 5;
    static constexpr double kLeafDot = 3.5;

    RadialTreeRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const RadialTreeLayout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }
    // How often the layer was drawn anew.
    std::size_t layerPaints() const noexcept { return m_layerPaints; }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;

private:
    // The leaf labels, placed once per layout with the hover's bold face.
    const std::vector<PlacedLabel>& labels();
    // The links, dots and labels; only what reaches into `area` when one is given. Reads only what
    // its callers share: it may run on several threads at once.
    void paintContent(QPainter& painter, ColorScheme scheme, const RadialTreeLayout& tree,
                      const std::vector<PlacedLabel>& placed, const std::optional<std::string>& hovered,
                      const std::optional<QRectF>& area) const;
    // The most threads the layer is painted on.
    static constexpr int kLayerBands = 8;
    // What the layer was drawn for; any difference draws it anew.
    struct LayerLook {
        std::size_t layout = 0;
        AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
        TreemapColorMode colorMode = TreemapColorMode::category;
        TreemapLabelMode labelMode = TreemapLabelMode::name;
        std::shared_ptr<const std::set<std::string>> related;
        std::optional<std::string> selected;
        ColorScheme scheme = ColorScheme::light;
        bool operator==(const LayerLook&) const = default;
    };

    MemoBox<RadialTreeLayout> m_layout;
    MemoBox<std::vector<PlacedLabel>> m_labels;
    QImage m_layer;
    LayerLook m_layerLook;
    std::size_t m_layerPaints = 0;
};

std::unique_ptr<TreemapRenderer> makeRadialTreeRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
