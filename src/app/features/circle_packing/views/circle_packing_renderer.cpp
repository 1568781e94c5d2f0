#include "app/features/circle_packing/views/circle_packing_renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEasingCurve>
#include <QPainter>
#include <QStyle>

#include "app/design/flattened_color.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kCirclePackContainerOpacity = 0.34;
constexpr double kCirclePackDimmedOpacity = 0.30;

} // namespace

CirclePackingRenderer::CirclePackingRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_transition.setEasingCurve(easeOut);
    m_transition.setDuration(kTransitionMilliseconds);
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    QObject::connect(&m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        invalidateFrame();
    });
    QObject::connect(&m_transition, &QVariantAnimation::finished, this, [this] {
        m_progress = 1;
        invalidateFrame();
    });
}

void CirclePackingRenderer::setInputs(const RendererInputs& inputs) {
    // Only another zoom root plays the transition, never the first inputs, a size mode or a revision.
    const bool zoomed = m_lastZoomRoot && *m_lastZoomRoot != inputs.zoomRootID;
    m_lastZoomRoot = inputs.zoomRootID;
    if (zoomed) startTransition(inputs.zoomRootID);
    AnalyticCanvasRenderer::setInputs(inputs);
}

void CirclePackingRenderer::startTransition(const std::optional<std::string>& newRoot) {
    // The circles on screen: the memo's value before the new layout.
    std::vector<CirclePackingLayout::PackedCircle> shown;
    if (const auto* current = m_layout.current()) shown = current->circles;
    const QSizeF size = canvasRect().size();
    QPointF anchor(size.width() / 2, size.height() / 2);
    if (newRoot) {
        for (const auto& circle : shown) {
            if (circle.node.id == *newRoot) {
                anchor = circle.center;
                break;
            }
        }
    }
    m_anchor = anchor;
    m_previous = std::move(shown);
    m_progress = 0;
    m_transition.stop();
    if (style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0) {
        m_transition.start();
    } else {
        m_progress = 1;
    }
}

void CirclePackingRenderer::setTransitionProgress(double progress) {
    m_transition.stop();
    m_progress = progress;
    invalidateFrame();
}

const CirclePackingLayout::Layout& CirclePackingRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size), [&] {
            return CirclePackingLayout::layoutCircles(*in.nodes, in.zoomRootID, in.sizeMode, size.width(),
                                                      size.height());
        });
}

QColor CirclePackingRenderer::circleColor(const CirclePackingLayout::DrawnCircle& drawn, bool hovered) const {
    const RendererInputs& in = inputs();
    const CirclePackingLayout::PackedCircle& circle = *drawn.circle;
    double alpha = 1;
    if (!circle.isInner && holdsChildren(circle.node.kind)) {
        alpha = kCirclePackContainerOpacity;
    }
    if (!in.relatedNodeIDs->empty() && !in.relatedNodeIDs->contains(circle.node.id) && !hovered) {
        alpha *= kCirclePackDimmedOpacity;
    }
    if (drawn.opacity < 1) alpha *= drawn.opacity;
    return withAlphaScaled(TreemapColorResolver::color(circle.node, in.colorMode, in.palette), alpha);
}

void CirclePackingRenderer::paintCircle(QPainter& painter, const CircleLook& look) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.fill);
    painter.drawEllipse(look.center, look.radius, look.radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.line, 1));
    painter.drawEllipse(look.center, look.radius, look.radius);
    if (look.selected) {
        painter.setPen(QPen(QColor(Qt::white), 2));
        painter.drawEllipse(look.center, look.radius, look.radius);
    }
}

void CirclePackingRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const NumberLocale locale = NumberLocale::current();
    const QColor outline = AnalyticViews::nodeOutline(scheme);
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    const bool running = m_progress < 1;
    const std::optional<std::string>& selected = interaction().selectedNodeID();
    // Kept for the hover, which draws its circle over this frame.
    m_drawn = CirclePackingLayout::transitionFrame(m_progress, m_anchor, m_previous, layout().circles, size.width(),
                                                   size.height());
    // At rest every circle lies on the canvas or inside its outer circle, so the opaque equivalent of
    // its colour can be painted (fast at any pixel ratio); during a transition circles overlap.
    QColor outerFill = canvas;
    m_fills.clear();
    m_fills.reserve(m_drawn.size());
    std::vector<CircleLook> looks;
    looks.reserve(m_drawn.size());
    for (const CirclePackingLayout::DrawnCircle& drawn : m_drawn) {
        QColor fill = circleColor(drawn, false);
        QColor line = withAlphaScaled(outline, drawn.opacity);
        if (!running) {
            fill = flattenedOnto(fill, drawn.circle->isInner ? outerFill : canvas);
            if (!drawn.circle->isInner) outerFill = fill;
            line = flattenedOnto(line, fill);
        }
        looks.push_back(CircleLook{drawn.center, drawn.radius, fill, line, selected == drawn.circle->node.id});
        m_fills.push_back(fill);
    }
    // Labels lie on their circle's own fill, clear of its inner circles; while circles overlap in a
    // transition the fill still decides the colour, painted over the canvas.
    // At rest they follow from the layout alone: fitting them takes longer than drawing the frame.
    const auto place = [&] {
        return CirclePackingLayout::placeLabels(m_drawn, in.labelMode, in.sizeMode, locale, size.width(),
                                                size.height());
    };
    if (running) {
        m_labels = place();
    } else {
        m_labels = m_restingLabels.value(std::to_string(m_layout.computations()) + "|" +
                                             std::to_string(static_cast<int>(in.labelMode)) + "|" +
                                             std::to_string(static_cast<int>(in.sizeMode)) + "|" +
                                             locale.decimalSeparator + "|" + locale.groupingSeparator,
                                         place);
    }
    for (PlacedLabel& label : m_labels) label.color = labelColorOn(m_fills[label.owner], canvas);

    // The circles are drawn once into a layer at the device's pixel ratio, copied pixel for pixel
    // while they stay the same: the large ones' fills and smoothed edges take most of a frame at
    // twice the pixels, and at that ratio they are drawn in bands at once.
    const std::optional<double> scale = wholePixelScale(painter);
    const double ratio = scale.value_or(0);
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    // A moving frame below twice the pixels takes one painter anyway: drawn directly, it saves the
    // layer's copy, which the next frame would not use.
    if (!scale || pixels.isEmpty() || (running && ratio < 2)) {
        paintCircles(painter, looks, m_labels, std::nullopt);
        return;
    }
    if (m_layer.size() != pixels || m_layer.devicePixelRatio() != ratio || looks != m_layerLooks ||
        m_labels != m_layerLabels) {
        // Transparent: drawn over the canvas it shows the pixels of the circles drawn there.
        repaintLayer(
            m_layer, pixels, ratio, QImage::Format_ARGB32_Premultiplied, Qt::transparent,
            [&](QPainter& band, const QRectF& area) { paintCircles(band, looks, m_labels, area); }, kLayerBands);
        m_layerLooks = std::move(looks);
        m_layerLabels = m_labels;
    }
    painter.drawImage(QPointF(0, 0), m_layer);
}

void CirclePackingRenderer::paintCircles(QPainter& painter, const std::vector<CircleLook>& looks,
                                         const std::vector<PlacedLabel>& labels,
                                         const std::optional<QRectF>& area) const {
    for (const CircleLook& look : looks) {
        const QRectF box(look.center.x() - look.radius, look.center.y() - look.radius, 2 * look.radius,
                         2 * look.radius);
        if (area && !reachesInto(box, *area)) continue;
        paintCircle(painter, look);
    }
    for (const PlacedLabel& label : labels) paintLabelIn(painter, label, area, area.has_value());
}

void CirclePackingRenderer::paintHover(QPainter& painter, QSizeF, ColorScheme scheme, const std::string& id) {
    if (m_fills.size() != m_drawn.size()) return;
    const QColor outline = AnalyticViews::nodeOutline(scheme);
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    const bool running = m_progress < 1;
    const std::optional<std::string>& selected = interaction().selectedNodeID();
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const CirclePackingLayout::DrawnCircle& drawn = m_drawn[i];
        if (drawn.circle->node.id != id) continue;
        // A dimmed circle shows its full colour while hovered: it is filled again, with its inner
        // circles (whose colours lie on its own) and the labels of all of them.
        std::size_t outer = i;
        while (outer > 0 && m_drawn[outer].circle->isInner) --outer;
        const QColor ground = drawn.circle->isInner && outer != i ? m_fills[outer] : canvas;
        QColor fill = circleColor(drawn, true);
        if (!running) fill = flattenedOnto(fill, ground);
        std::vector<std::pair<std::size_t, QColor>> refilled;
        if (fill != m_fills[i]) {
            QColor line = withAlphaScaled(outline, drawn.opacity);
            if (!running) line = flattenedOnto(line, fill);
            paintCircle(painter, CircleLook{drawn.center, drawn.radius, fill, line, selected == drawn.circle->node.id});
            refilled.emplace_back(i, fill);
            for (std::size_t j = i + 1; !drawn.circle->isInner && j < m_drawn.size() && m_drawn[j].circle->isInner;
                 ++j) {
                QColor innerFill = circleColor(m_drawn[j], false);
                QColor innerLine = withAlphaScaled(outline, m_drawn[j].opacity);
                if (!running) {
                    innerFill = flattenedOnto(innerFill, fill);
                    innerLine = flattenedOnto(innerLine, innerFill);
                }
                paintCircle(painter, CircleLook{m_drawn[j].center, m_drawn[j].radius, innerFill, innerLine,
                                                selected == m_drawn[j].circle->node.id});
                refilled.emplace_back(j, innerFill);
            }
        }
        // The white ring, over the inner circles.
        QColor ring = withAlphaScaled(QColor(Qt::white), drawn.opacity);
        if (!running) ring = flattenedOnto(ring, fill);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        painter.drawEllipse(drawn.center, drawn.radius, drawn.radius);
        if (selected == id) {
            painter.setPen(QPen(QColor(Qt::white), 2));
            painter.drawEllipse(drawn.center, drawn.radius, drawn.radius);
        }
        for (PlacedLabel label : m_labels) {
            const auto owner = std::find_if(refilled.begin(), refilled.end(),
                                            [&](const auto& shown) { return shown.first == label.owner; });
            if (owner == refilled.end()) continue;
            label.color = labelColorOn(owner->second, canvas);
            paintLabel(painter, label);
        }
    }
}

std::optional<QRectF> CirclePackingRenderer::hoverFootprint(const std::string& id) {
    // While circles move they are not where the layout puts them: every hover draws the frame whole.
    if (m_progress < 1) return std::nullopt;
    for (const auto& circle : layout().circles) {
        if (circle.node.id != id) continue;
        // The circle with its 2-point hover ring; its inner circles, whose colours follow its own,
        // lie inside it.
        const double reach = circle.radius + kStrokeReach;
        return QRectF(circle.center.x() - reach, circle.center.y() - reach, 2 * reach, 2 * reach);
    }
    return QRectF();
}

std::optional<std::string> CirclePackingRenderer::hitAt(QPointF point) {
    return CirclePackingLayout::hitTest(point, layout().circles);
}

std::optional<std::string> CirclePackingRenderer::zoomTarget(const std::string& hitID) {
    for (const auto& circle : layout().circles) {
        if (circle.node.id != hitID) continue;
        if (circle.node.kind == NodeKind::directory || circle.node.kind == NodeKind::package) return hitID;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ZoomScope::Missing> CirclePackingRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButFreeSpace)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeCirclePackingRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<CirclePackingRenderer>(interaction, parent);
}

} // namespace quorvane::app
