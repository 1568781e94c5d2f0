/*
 * Declares a canvas renderer that draws, hit-tests and zooms from one remembered layout, and a
 * factory that hands it out as a plain TreemapRenderer.
 */
#pragma once

#include <cstddef>
#include <memory>

#include "app/features/radial_tree/radial_tree_layout.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Stammbaum": three levels below the zoom root as a radial tree, leaves on the outer circle.
class PhyloTreeRenderer final : public AnalyticCanvasRenderer {
public:
    // Factor on the fill's alpha for nodes outside a non-empty related set.
    static constexpr double kDimmedOpacity = 0.3;
    // Dot sizes are radii, so a folder's dot is 10 across and a leaf's 7.
    static constexpr double kFolderDot = 5;
    static constexpr double kLeafDot = 3.5;

    PhyloTreeRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const RadialTreeLayout& layout();
    // Grows when the layout is computed, not when it is merely read.
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    MemoBox<RadialTreeLayout> m_layout;
};

std::unique_ptr<TreemapRenderer> makePhyloTreeRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
