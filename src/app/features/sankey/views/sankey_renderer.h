#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "app/features/sankey/sankey_model.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Sankey": where the bytes of the zoom root's largest folders go, by file category. Hovering a bar
// keeps its ribbons bright and dims the others; only folder bars zoom. The ribbons, bars and labels
// are drawn once per look into a layer: one with bright ribbons, and one per hover state (the dimmed
// ribbons with the hovered node's drawn bright over them; the last few hovers are kept). A frame
// copies its layer and draws only the white outlines over it.
class SankeyRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr double kRibbonOpacity = 0.52;
    static constexpr double kDimmedRibbonOpacity = 0.1;
    static constexpr double kBarWidth = 12;

    SankeyRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const SankeyModel& model();
    // The folders and flows of the zoom root, whatever the canvas size.
    const SankeyModel::Flows& levelFlows();
    std::size_t layoutComputations() const noexcept { return m_model.computations(); }
    // How often the flows were gathered from the nodes (a resize only places them again).
    std::size_t flowComputations() const noexcept { return m_flows.computations(); }
    // How often a layer was drawn anew.
    std::size_t layerPaints() const noexcept { return m_layerPaints; }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    // At a whole pixel scale the opaque layer is copied over all of the canvas but its corners.
    bool paintsOpaqueCanvas() const noexcept override { return true; }
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    // How many hover states keep their layer.
    static constexpr std::size_t kKeptHoverLayers = 3;
    // The most threads a layer is painted on.
    static constexpr int kLayerBands = 8;

    // Everything but the outlines: every ribbon bright, or (with a hover) dimmed with the hovered
    // node's ribbons drawn bright over them, then the bars, symbols and labels. Reads only what
    // its callers share: it may run on several threads at once, each with a scratch of its own.
    void paintLayerContent(QPainter& painter, QSizeF size, ColorScheme scheme, const std::optional<std::string>& hover,
                           const SankeyModel& flows, const NumberLocale& locale, QImage& ribbonScratch) const;
    // The layer of that hover state at the painter's pixel ratio, drawn anew when the model,
    // palette, scheme, size or ratio changed; null when the painter cannot take it pixel for pixel.
    const QImage* layer(QPainter& painter, QSizeF size, ColorScheme scheme, const std::optional<std::string>& hover);

    struct Layer {
        QImage image;
        std::optional<std::string> hover;
        std::size_t model = 0;
        AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
        ColorScheme scheme = ColorScheme::light;
    };

    MemoBox<SankeyModel::Flows> m_flows;
    MemoBox<SankeyModel> m_model;
    std::vector<Layer> m_layers; // most recently used first
    std::size_t m_layerPaints = 0;
    // Where each translucent ribbon is written before it is laid over a canvas painted directly.
    QImage m_ribbonScratch;
};

std::unique_ptr<TreemapRenderer> makeSankeyRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
