#pragma once

#include <cstddef>
#include <memory>

#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"
#include "app/features/type_bars/type_bars_layout.h"

namespace quorvane::app {

// "Typ-Balken": the largest folders under the zoom root, one row each, with a stacked bar of the
// folder's bytes per file category under a legend of the categories; the files directly in the
// level's folder get a row of their own. Hover follows the rows; the selection toggles but shows
// nothing here.
class TypeBarsRenderer final : public AnalyticCanvasRenderer {
public:
    TypeBarsRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const TypeBarRows& rows();
    // The rows' places in the current canvas.
    TypeBarsLayout layout();
    std::size_t rowComputations() const noexcept { return m_rows.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    std::optional<std::string> toolTipAt(QPointF point) override;

private:
    // The ten categories, and the unlisted bytes after them when a row holds some.
    void paintLegend(QPainter& painter, const QRectF& legend, ColorScheme scheme, bool withUnlisted);

    MemoBox<TypeBarRows> m_rows;
};

std::unique_ptr<TreemapRenderer> makeTypeBarsRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
