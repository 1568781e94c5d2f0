#include "app/features/sankey/views/sankey_renderer.h"
#include "app/design/flattened_color.h"

#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kSankeyBarRadius = 3;

} // namespace

SankeyRenderer::SankeyRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const SankeyModel& SankeyRenderer::model() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_model.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return SankeyModel::build(*in.nodes, in.zoomRootID, in.sizeMode, size); });
}

void SankeyRenderer::paintCanvas(QPainter& painter, QSizeF, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const SankeyModel& flows = model();
    const auto& hovered = interaction().hoveredNodeID();
    const auto& selected = interaction().selectedNodeID();

    painter.setPen(Qt::NoPen);
    for (const SankeyModel::Ribbon& ribbon : flows.ribbons()) {
        const bool bright =
            !hovered || *hovered == ribbon.folderID || *hovered == SankeyModel::categoryID(ribbon.category);
        painter.setBrush(withAlphaScaled(AppTheme::categoryColor(ribbon.category, in.palette),
                                         bright ? kRibbonOpacity : kDimmedRibbonOpacity));
        painter.drawPath(ribbon.path);
    }

    const NumberLocale locale = NumberLocale::current();
    const QFont labelFont = systemFont(9, QFont::DemiBold);
    const QColor text = primaryForeground(scheme);
    for (const SankeyModel::FlowNode& node : flows.nodes()) {
        const QRectF& r = node.rect;
        const QRectF bar(node.isFolder ? r.right() - kBarWidth : r.left(), r.top(), kBarWidth, r.height());
        QPainterPath rounded;
        rounded.addRoundedRect(bar, kSankeyBarRadius, kSankeyBarRadius);
        painter.fillPath(rounded, AppTheme::categoryColor(node.category, in.palette));
        if (hovered == node.id || selected == node.id) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(Qt::white), 1.5));
            painter.drawPath(rounded);
        }
        if (node.symbol) drawSymbol(painter, QRectF(r.left() + 18, r.center().y() - 6, 11, 11), *node.symbol, 11, text);
    }
    for (PlacedLabel label : flows.placeLabels(canvasRect().size(), labelFont, locale)) {
        label.color = text;
        paintLabel(painter, label);
    }
}

std::optional<std::string> SankeyRenderer::hitAt(QPointF point) { return SankeyModel::hitTest(point, model().nodes()); }

std::optional<std::string> SankeyRenderer::zoomTarget(const std::string& hitID) {
    const SankeyModel::FlowNode* node = model().node(hitID);
    if (!node || !node->isFolder) return std::nullopt;
    return hitID;
}

std::optional<ZoomScope::Missing> SankeyRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::folders)) return std::nullopt;
    return ZoomScope::Missing::folders;
}

std::unique_ptr<TreemapRenderer> makeSankeyRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<SankeyRenderer>(interaction, parent);
}

} // namespace quorvane::app
