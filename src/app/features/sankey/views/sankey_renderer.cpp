#include "app/features/sankey/views/sankey_renderer.h"
#include "app/design/flattened_color.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kSankeyBarRadius = 3;

QRectF sankeyBar(const SankeyModel::FlowNode& node) {
    const QRectF& r = node.rect;
    return QRectF(node.isFolder ? r.right() - SankeyRenderer::kBarWidth : r.left(), r.top(), SankeyRenderer::kBarWidth,
                  r.height());
}

// The colour that, drawn over the same colour at the dimmed opacity, shows it at the bright one.
QColor sankeyBrightOverDimmed(const QColor& color, double bright, double dimmed) {
    const double shown = withAlphaScaled(color, bright).alphaF();
    const double under = withAlphaScaled(color, dimmed).alphaF();
    QColor over = color;
    over.setAlphaF(static_cast<float>(std::clamp((shown - under) / (1 - under), 0.0, 1.0)));
    return over;
}

} // namespace

SankeyRenderer::SankeyRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const SankeyModel::Flows& SankeyRenderer::levelFlows() {
    const RendererInputs& in = inputs();
    return m_flows.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, std::nullopt),
        [&] { return SankeyModel::flows(*in.nodes, in.zoomRootID, in.sizeMode, childIndexOf(in)); });
}

const SankeyModel& SankeyRenderer::model() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    // The flows walk the nodes; a resize only places them again.
    return m_model.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return SankeyModel::place(levelFlows(), size); });
}

void SankeyRenderer::paintLayerContent(QPainter& painter, QSizeF size, ColorScheme scheme,
                                       const std::optional<std::string>& hover, const SankeyModel& flows,
                                       const NumberLocale& locale, QImage& ribbonScratch) const {
    const RendererInputs& in = inputs();
    // Any hover dims every ribbon; the hovered node's ribbons are then drawn over the dimmed ones in
    // what brings them to full brightness, so they lie above the ribbons they cross.
    painter.setPen(Qt::NoPen);
    // The model's paths are drawn as copies of their own: the layer's bands draw them at once.
    const auto colorOf = [&in](FileCategory category, bool unlisted) {
        return unlisted ? UnlistedBytes::color() : AppTheme::categoryColor(category, in.palette);
    };
    for (const SankeyModel::Ribbon& ribbon : flows.ribbons()) {
        fillPathTranslucent(
            painter, ownCopy(ribbon.path),
            withAlphaScaled(colorOf(ribbon.category, ribbon.unlisted), hover ? kDimmedRibbonOpacity : kRibbonOpacity),
            ribbonScratch);
    }
    if (hover) {
        for (const SankeyModel::Ribbon& ribbon : flows.ribbons()) {
            if (*hover != ribbon.folderID && *hover != SankeyModel::categoryID(ribbon.category, ribbon.unlisted))
                continue;
            fillPathTranslucent(
                painter, ownCopy(ribbon.path),
                sankeyBrightOverDimmed(colorOf(ribbon.category, ribbon.unlisted), kRibbonOpacity, kDimmedRibbonOpacity),
                ribbonScratch);
        }
    }

    const QColor text = primaryForeground(scheme);
    for (const SankeyModel::FlowNode& node : flows.nodes()) {
        QPainterPath rounded;
        rounded.addRoundedRect(sankeyBar(node), kSankeyBarRadius, kSankeyBarRadius);
        painter.fillPath(rounded, colorOf(node.category, node.unlisted));
        const QRectF& r = node.rect;
        if (node.symbol) drawSymbol(painter, QRectF(r.left() + 18, r.center().y() - 6, 11, 11), *node.symbol, 11, text);
    }
    for (PlacedLabel label : flows.placeLabels(size, fontFor(TypeScale::caption.demiBold()), locale)) {
        label.color = text;
        paintLabel(painter, label);
    }
}

const QImage* SankeyRenderer::layer(QPainter& painter, QSizeF size, ColorScheme scheme,
                                    const std::optional<std::string>& hover) {
    const std::optional<double> scale = wholePixelScale(painter);
    if (!scale) return nullptr;
    const double ratio = *scale;
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    if (pixels.isEmpty()) return nullptr;
    const RendererInputs& in = inputs();
    const SankeyModel& flows = model();
    const auto current = [&](const Layer& kept) {
        return kept.image.size() == pixels && kept.image.devicePixelRatio() == ratio &&
               kept.model == m_model.computations() && kept.palette == in.palette && kept.scheme == scheme;
    };
    // A layer let go of lends its pixels to the next one of its size: a new image of millions of
    // pixels costs the kernel's fresh pages on top of the painting.
    QImage spare;
    const auto letGo = [&](Layer& kept) {
        if (spare.isNull() && kept.image.size() == pixels && kept.image.format() == QImage::Format_RGB32)
            spare = std::move(kept.image);
    };
    for (Layer& kept : m_layers) {
        if (!current(kept)) letGo(kept);
    }
    std::erase_if(m_layers, [&](const Layer& kept) { return kept.image.isNull() || !current(kept); });
    const auto found =
        std::find_if(m_layers.begin(), m_layers.end(), [&](const Layer& kept) { return kept.hover == hover; });
    if (found != m_layers.end()) {
        std::rotate(m_layers.begin(), found, found + 1);
        return &m_layers.front().image;
    }
    // The bright layer stays; of the hover states only the last few.
    const auto hovers =
        std::count_if(m_layers.begin(), m_layers.end(), [](const Layer& kept) { return kept.hover.has_value(); });
    if (hover && static_cast<std::size_t>(hovers) >= kKeptHoverLayers) {
        const auto oldest =
            std::find_if(m_layers.rbegin(), m_layers.rend(), [](const Layer& kept) { return kept.hover.has_value(); });
        letGo(*oldest);
        m_layers.erase(std::next(oldest).base());
    }
    Layer kept;
    // Opaque: the canvas lies under everything, so the frame copies the layer instead of blending it.
    // Smoothed ribbon edges across hundreds of rows each: the bands are painted at once on several
    // processors, each with a scratch image and fonts of its own. Fills and text only.
    kept.image = std::move(spare);
    const NumberLocale locale = NumberLocale::current();
    repaintLayer(
        kept.image, pixels, ratio, QImage::Format_RGB32, AnalyticViews::canvasBackground(scheme),
        [&](QPainter& band, const QRectF&) {
            QImage scratch;
            paintLayerContent(band, size, scheme, hover, flows, locale, scratch);
        },
        kLayerBands, BandedStrokes::fillsAndTextOnly);
    kept.hover = hover;
    kept.model = m_model.computations();
    kept.palette = in.palette;
    kept.scheme = scheme;
    ++m_layerPaints;
    m_layers.insert(m_layers.begin(), std::move(kept));
    return &m_layers.front().image;
}

void SankeyRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const SankeyModel& flows = model();
    const auto& hovered = paintedHover();
    const auto& selected = interaction().selectedNodeID();
    if (const QImage* kept = layer(painter, size, scheme, hovered)) {
        // The corner squares hold only the canvas, whose rounded edge the frame has drawn already.
        const double radius = AnalyticViews::kCanvasCornerRadius;
        const double ratio = kept->devicePixelRatio();
        const double w = size.width();
        const double h = size.height();
        const QRectF parts[] = {QRectF(radius, 0, w - 2 * radius, radius), QRectF(0, radius, w, h - 2 * radius),
                                QRectF(radius, h - radius, w - 2 * radius, radius)};
        for (const QRectF& part : parts) {
            if (part.isEmpty()) continue;
            painter.drawImage(part, *kept, QRectF(part.topLeft() * ratio, part.size() * ratio));
        }
    } else {
        paintLayerContent(painter, size, scheme, hovered, flows, NumberLocale::current(), m_ribbonScratch);
    }
    for (const SankeyModel::FlowNode& node : flows.nodes()) {
        if (hovered != node.id && selected != node.id) continue;
        QPainterPath rounded;
        rounded.addRoundedRect(sankeyBar(node), kSankeyBarRadius, kSankeyBarRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(Qt::white), 1.5));
        painter.drawPath(rounded);
    }
}

std::optional<std::string> SankeyRenderer::hitAt(QPointF point) { return SankeyModel::hitTest(point, model().nodes()); }

std::optional<std::string> SankeyRenderer::zoomTarget(const std::string& hitID) {
    const SankeyModel::FlowNode* node = model().node(hitID);
    if (!node || !node->isFolder || node->ownFiles) return std::nullopt;
    return hitID;
}

std::optional<ZoomScope::Missing> SankeyRenderer::missingContent() {
    // Neither a folder nor a file of its own to draw.
    if (levelFlows().folders.empty()) return ZoomScope::Missing::folders;
    // Below its least size the diagram lays out nothing: say so instead of an empty canvas.
    const QRectF canvas = canvasRect();
    if (!(canvas.width() > SankeyModel::kMinWidth && canvas.height() > SankeyModel::kMinHeight))
        return ZoomScope::Missing::room;
    return std::nullopt;
}

std::unique_ptr<TreemapRenderer> makeSankeyRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<SankeyRenderer>(interaction, parent);
}

} // namespace quorvane::app
