#pragma once

#include <cstddef>
#include <memory>

#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"
#include "app/features/type_clusters/type_cluster_layout.h"

namespace quorvane::app {

// "Typ-Cluster": the files below the zoom root (all files at the top level) grouped by category,
// each category a cluster of its largest files in the category's colour, titled with its name and
// total. No colour mode.
class TypeClusterRenderer final : public AnalyticCanvasRenderer {
public:
    TypeClusterRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const TypeClusterLayout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;

private:
    MemoBox<TypeClusterLayout> m_layout;
};

std::unique_ptr<TreemapRenderer> makeTypeClusterRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
