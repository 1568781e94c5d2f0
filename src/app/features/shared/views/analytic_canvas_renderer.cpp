#include "app/features/shared/views/analytic_canvas_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include "app/core/shown_text.h"
#include "app/design/color_scheme.h"
#include "app/design/flattened_color.h"
#include "app/design/label_contrast.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/label_fit.h"
#include "app/features/shared/views/click_forwarding.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

AnalyticCanvasRenderer::AnalyticCanvasRenderer(NodeInteraction& interaction, QWidget* parent)
    : TreemapRenderer(interaction, parent), m_clicks([this](const std::string& id) { commitClick(id); }) {
    setMouseTracking(true);
}

void AnalyticCanvasRenderer::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    invalidateFrame();
}

void AnalyticCanvasRenderer::hoverChanged() {
    const std::optional<std::string>& shown = m_patchHover ? m_patchHover : m_frameHover;
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    if (hover == shown) return;
    m_changedArea = hoverRepaintArea(hover);
    if (!m_changedArea.isEmpty()) update(m_changedArea);
}

QRect AnalyticCanvasRenderer::hoverRepaintArea(const std::optional<std::string>& hover) {
    // Only a frame that stays as drawn can be shown in part: current, of this scheme and selection,
    // with no hover drawn whole into it, and a new hover that is patched in or not drawn at all.
    const std::optional<QRectF> footprint = hover && m_patchesHover ? hoverFootprint(*hover) : std::nullopt;
    if (!m_frameCurrent || m_frameHover || (hover && !footprint) || colorSchemeOf(this) != m_frameScheme ||
        interaction().selectedNodeID() != m_frameSelection) {
        return rect();
    }
    QRect changed;
    if (m_patchArea) changed = m_patchArea->toAlignedRect();
    const QRectF canvas = canvasRect();
    const QRectF within = footprint.value_or(QRectF()).translated(canvas.topLeft()).intersected(canvas);
    if (!within.isEmpty()) changed = changed.united(within.toAlignedRect());
    return changed.intersected(rect());
}

void AnalyticCanvasRenderer::setPatchesHover(bool on) {
    m_patchesHover = on;
    invalidateFrame();
}

void AnalyticCanvasRenderer::invalidateFrame() {
    m_frameCurrent = false;
    update();
}

QRectF AnalyticCanvasRenderer::canvasRect() const {
    using AnalyticViews::kCanvasInset;
    return QRectF(kCanvasInset, 0, std::max(0.0, width() - 2 * kCanvasInset), std::max(0.0, height() - kCanvasInset));
}

bool AnalyticCanvasRenderer::reachesInto(const QRectF& tile, const QRectF& area) noexcept {
    return tile.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach).intersects(area);
}

void AnalyticCanvasRenderer::paintLabelIn(QPainter& painter, PlacedLabel label, const std::optional<QRectF>& area,
                                          bool ownFont) {
    constexpr double kGlyphOverhang = 3;
    if (area && !reachesInto(label.outline().boundingRect().adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang,
                                                                     kGlyphOverhang),
                             *area))
        return;
    if (ownFont) label.font = fontAtComputedSize(label.font.pixelSize(), label.font.weight());
    paintLabel(painter, label);
}

void AnalyticCanvasRenderer::paintTile(QPainter& painter, const QRectF& tile, const QColor& fill, const QColor& outline,
                                       double outlineWidth, bool selected, const QString* label, const QRectF& labelBox,
                                       const QFont& labelFont) {
    // The outline is the band of `outlineWidth` across the tile's edge. Both colours are opaque, so
    // it is filled as the rectangle its outer edge bounds, with the fill over the rectangle inside
    // it: two rectangle fills instead of a stroked path, whose rasterising took most of a tile's time.
    const double half = outlineWidth / 2;
    painter.fillRect(tile.adjusted(-half, -half, half, half), flattenedOnto(outline, fill));
    const QRectF inside = tile.adjusted(half, half, -half, -half);
    if (inside.width() > 0 && inside.height() > 0) painter.fillRect(inside, fill);
    painter.setBrush(Qt::NoBrush);
    if (selected) {
        painter.setPen(QPen(QColor(Qt::white), 2));
        painter.drawRect(tile);
    }
    if (label) {
        // Wrapped inside its box and cut with "…" where the box ends, in the colour that reads on the fill.
        if (const auto lines = LabelFit::wrapLines(*label, labelFont, labelBox.width(), labelBox.height())) {
            painter.setFont(labelFont);
            painter.setPen(labelColorOn(fill, fill));
            painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignTop, lines->join(QLatin1Char('\n')));
        }
    }
}

namespace {

// The rectangle grown to whole device pixels, so a clip to it cuts no pixel in part.
QRectF devicePixelAligned(const QRectF& rect, double ratio) {
    const double left = std::floor(rect.left() * ratio) / ratio;
    const double top = std::floor(rect.top() * ratio) / ratio;
    const double right = std::ceil(rect.right() * ratio) / ratio;
    const double bottom = std::ceil(rect.bottom() * ratio) / ratio;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

void AnalyticCanvasRenderer::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    // Only a plain scaled device takes the cached frame pixel for pixel; anything else is drawn directly.
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio) {
        m_paintedHover = hover;
        paintFrame(painter, scheme, false);
        return;
    }
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    if (pixels.isEmpty()) return;
    // A hover whose footprint the view names is drawn over a frame without it; an empty footprint
    // (a node this view does not draw) changes nothing.
    const std::optional<QRectF> footprint = hover && m_patchesHover ? hoverFootprint(*hover) : std::nullopt;
    std::optional<QRectF> area;
    if (footprint && !footprint->isEmpty()) {
        const QRectF canvas = canvasRect();
        const QRectF within = footprint->translated(canvas.topLeft()).intersected(canvas);
        if (!within.isEmpty()) area = devicePixelAligned(within, ratio);
    }
    const std::optional<std::string> wholeHover = footprint ? std::nullopt : hover;
    const bool stale = !m_frameCurrent || scheme != m_frameScheme || m_frame.size() != pixels ||
                       m_frame.devicePixelRatio() != ratio || wholeHover != m_frameHover ||
                       interaction().selectedNodeID() != m_frameSelection;
    if (stale) {
        m_hoverless = QPixmap();
        const bool fresh = m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio;
        if (m_frame.size() != pixels) m_frame = QPixmap(pixels);
        m_frame.setDevicePixelRatio(ratio);
        clearFrameAroundCanvas(ratio, fresh);
        {
            QPainter framePainter(&m_frame);
            m_paintedHover = wholeHover;
            paintFrame(framePainter, scheme, true);
        }
        keepUncutCorners(ratio);
        {
            QPainter framePainter(&m_frame);
            cutCorners(framePainter, std::nullopt, ratio);
        }
        m_frameScheme = scheme;
        m_frameCurrent = true;
        m_frameHover = wholeHover;
        m_frameSelection = interaction().selectedNodeID();
        m_patchHover.reset();
        m_patchArea.reset();
        ++m_framePaints;
    }
    const std::optional<std::string> patched = area ? hover : std::nullopt;
    if (patched != m_patchHover || area != m_patchArea) patchHover(patched, area, scheme, ratio);
    painter.drawPixmap(QPointF(0, 0), m_frame);
}

void AnalyticCanvasRenderer::patchHover(const std::optional<std::string>& hover, const std::optional<QRectF>& area,
                                        ColorScheme scheme, double ratio) {
    // Kept the first time a hover is patched in; the shown frame then detaches from it.
    if (m_hoverless.isNull()) m_hoverless = m_frame;
    QPainter painter(&m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_patchArea) {
        const QRectF pixels(m_patchArea->topLeft() * ratio, m_patchArea->size() * ratio);
        painter.drawPixmap(*m_patchArea, m_hoverless, pixels);
    }
    if (area) {
        // Drawn over: the frame is now the frame without hover again, the content under the hover stays.
        // Where the area reaches a rounded corner, whose edge the frame has cut already, the corner goes
        // back as it was before the cut, so the cut after the hover is its only one.
        const bool over = paintsHoverOver();
        if (over) {
            const std::array<QRectF, 4> corners = cornerSquares(ratio);
            painter.save();
            painter.setClipRect(*area);
            for (std::size_t i = 0; i < corners.size(); ++i) {
                if (!area->intersects(corners[i]) || m_uncutCorners[i].isNull()) continue;
                painter.drawPixmap(corners[i], m_uncutCorners[i], QRectF(QPointF(0, 0), m_uncutCorners[i].size()));
            }
            painter.restore();
        } else {
            painter.fillRect(*area, Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_paintedHover = hover;
        paintFrame(painter, scheme, true, area, over);
        cutCorners(painter, area, ratio);
    }
    m_patchHover = hover;
    m_patchArea = area;
    ++m_framePatches;
}

void AnalyticCanvasRenderer::clearFrameAroundCanvas(double ratio, bool whole) {
    const QRectF canvas = canvasRect();
    if (whole || canvas.isEmpty()) {
        m_frame.fill(Qt::transparent);
        return;
    }
    // The canvas's whole device pixels: a pixel its edge only partly covers is cleared too, as the
    // smoothed background blends into what lies under it there.
    const double w = m_frame.width() / ratio;
    const double h = m_frame.height() / ratio;
    const double left = std::ceil(canvas.left() * ratio) / ratio;
    const double top = std::ceil(canvas.top() * ratio) / ratio;
    const double right = std::floor(canvas.right() * ratio) / ratio;
    const double bottom = std::floor(canvas.bottom() * ratio) / ratio;
    QPainter painter(&m_frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const auto clear = [&painter](const QRectF& r) {
        if (r.width() > 0 && r.height() > 0) painter.fillRect(r, Qt::transparent);
    };
    clear(QRectF(0, 0, w, top));
    clear(QRectF(0, bottom, w, h - bottom));
    clear(QRectF(0, top, left, bottom - top));
    clear(QRectF(right, top, w - right, bottom - top));
    for (const QRectF& corner : cornerSquares(ratio)) clear(corner);
}

void AnalyticCanvasRenderer::paintFrame(QPainter& painter, ColorScheme scheme, bool ownsDevice,
                                        const std::optional<QRectF>& area, bool hoverOnly) {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty()) return;
    painter.save();
    if (area) painter.setClipRect(*area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double radius = AnalyticViews::kCanvasCornerRadius;
    QPainterPath rounded;
    rounded.addRoundedRect(canvas, radius, radius);
    const std::optional<ZoomScope::Missing> missing = missingContent();
    if (!hoverOnly) {
        // Under a view that covers the canvas opaquely only the corners show the background.
        const double ratio = painter.deviceTransform().m11();
        const bool covered = ownsDevice && !missing && paintsOpaqueCanvas() && ratio == std::round(ratio);
        if (covered) {
            painter.save();
            QRegion corners;
            for (const QRectF& corner : cornerSquares(ratio)) corners += corner.toAlignedRect();
            painter.setClipRegion(corners, area ? Qt::IntersectClip : Qt::ReplaceClip);
            painter.fillPath(rounded, AnalyticViews::canvasBackground(scheme));
            painter.restore();
        } else {
            painter.fillPath(rounded, AnalyticViews::canvasBackground(scheme));
        }
    }
    painter.save();
    // A path clip makes every fill go through a mask, many times slower than a rectangle clip; on a
    // device of its own the content is clipped to the rectangle and the four corners cut afterwards.
    if (ownsDevice) {
        painter.setClipRect(canvas, area ? Qt::IntersectClip : Qt::ReplaceClip);
    } else {
        painter.setClipPath(rounded);
    }
    painter.translate(canvas.topLeft());
    if (missing) {
        if (!hoverOnly) {
            drawEmptyNote(painter, QRectF(QPointF(0, 0), canvas.size()), ZoomScope::emptyNote(*missing),
                          secondaryForeground(scheme));
        }
    } else {
        m_paintedArea = area ? std::optional(area->translated(-canvas.topLeft())) : std::nullopt;
        const bool over = paintsHoverOver();
        const std::optional<std::string> hover = over ? std::exchange(m_paintedHover, std::nullopt) : std::nullopt;
        if (!hoverOnly) paintCanvas(painter, canvas.size(), scheme);
        if (hover) paintHover(painter, canvas.size(), scheme, *hover);
        if (over) m_paintedHover = hover;
        m_paintedArea.reset();
    }
    painter.restore();
    painter.restore();
}

std::array<QRectF, 4> AnalyticCanvasRenderer::cornerSquares(double ratio) const {
    const QRectF canvas = canvasRect();
    const double radius = AnalyticViews::kCanvasCornerRadius;
    return {devicePixelAligned(QRectF(canvas.left(), canvas.top(), radius, radius), ratio),
            devicePixelAligned(QRectF(canvas.right() - radius, canvas.top(), radius, radius), ratio),
            devicePixelAligned(QRectF(canvas.left(), canvas.bottom() - radius, radius, radius), ratio),
            devicePixelAligned(QRectF(canvas.right() - radius, canvas.bottom() - radius, radius, radius), ratio)};
}

void AnalyticCanvasRenderer::keepUncutCorners(double ratio) {
    const std::array<QRectF, 4> corners = cornerSquares(ratio);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QRectF& corner = corners[i];
        m_uncutCorners[i] = corner.isEmpty()
                                ? QPixmap()
                                : m_frame.copy(QRectF(corner.topLeft() * ratio, corner.size() * ratio).toAlignedRect());
    }
}

void AnalyticCanvasRenderer::cutCorners(QPainter& painter, const std::optional<QRectF>& area, double ratio) {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty()) return;
    const double radius = AnalyticViews::kCanvasCornerRadius;
    QPainterPath rounded;
    rounded.addRoundedRect(canvas, radius, radius);
    const std::array<QRectF, 4> squares = cornerSquares(ratio);
    painter.save();
    if (area) painter.setClipRect(*area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    for (std::size_t i = 0; i < squares.size(); ++i) {
        // Tested as keepUncutCorners copies it, so a corner put back is always cut again.
        if (area && !area->intersects(squares[i])) continue;
        QPainterPath outside;
        outside.addRect(squares[i]);
        painter.fillPath(outside.subtracted(rounded), QColor(Qt::black));
    }
    painter.restore();
}

bool AnalyticCanvasRenderer::levelHolds(ZoomScope::Drawn drawn) {
    const std::string key = AnalyticViews::memoKey(m_inputs.revision, AnalyticViews::MemoKeyZoom{m_inputs.zoomRootID},
                                                   m_inputs.sizeMode, std::nullopt) +
                            "|" + std::to_string(static_cast<int>(drawn));
    return m_levelHolds.value(key, [&] { return ZoomScope::levelHolds(*m_inputs.nodes, m_inputs.zoomRootID, drawn); });
}

void AnalyticCanvasRenderer::resizeEvent(QResizeEvent* event) {
    TreemapRenderer::resizeEvent(event);
    invalidateFrame();
}

std::optional<std::string> AnalyticCanvasRenderer::hitAtWidget(QPointF pos) {
    const QRectF canvas = canvasRect();
    if (!AnalyticViews::containsHalfOpen(canvas, pos)) return std::nullopt;
    return hitAt(pos - canvas.topLeft());
}

void AnalyticCanvasRenderer::pointerAt(std::optional<std::string> id) {
    if (m_leaveClearsOnlyOwn) {
        if (id == m_pointerID) return;
        // Leaving a node clears only its own hover; entering one names it.
        if (m_pointerID && interaction().hoveredNodeID() == m_pointerID && !id) {
            interaction().setHoveredNodeID(std::nullopt);
        }
        m_pointerID = id;
        if (id && interaction().hoveredNodeID() != id) interaction().setHoveredNodeID(std::move(id));
        return;
    }
    m_pointerID = id;
    // Written only when it changes, so a move within a tile costs no notification.
    if (interaction().hoveredNodeID() != id) interaction().setHoveredNodeID(std::move(id));
}

void AnalyticCanvasRenderer::mouseMoveEvent(QMouseEvent* event) { pointerAt(hitAtWidget(event->position())); }

void AnalyticCanvasRenderer::leaveEvent(QEvent* event) {
    TreemapRenderer::leaveEvent(event);
    if (m_leaveClearsOnlyOwn) {
        pointerAt(std::nullopt);
        return;
    }
    m_pointerID.reset();
    if (interaction().hoveredNodeID()) interaction().setHoveredNodeID(std::nullopt);
}

void AnalyticCanvasRenderer::mousePressEvent(QMouseEvent* event) {
    if (!forwardPress(m_clicks, *event)) TreemapRenderer::mousePressEvent(event);
}

void AnalyticCanvasRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (!forwardRelease(m_clicks, *event, [this](QPointF at) { return hitAtWidget(at); })) {
        TreemapRenderer::mouseReleaseEvent(event);
    }
}

void AnalyticCanvasRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!forwardDoubleClick(m_clicks, *event)) return TreemapRenderer::mouseDoubleClickEvent(event);
    if (const auto hit = hitAtWidget(event->position())) {
        if (const auto target = zoomTarget(*hit)) interaction().zoomInto(*target);
    }
}

void AnalyticCanvasRenderer::commitClick(const std::string& id) {
    interaction().setSelectedNodeID(interaction().selectedNodeID() == id ? std::nullopt : std::optional(id));
    update();
}

bool AnalyticCanvasRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        m_frameCurrent = false;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QRectF canvas = canvasRect();
        std::optional<std::string> tip;
        if (AnalyticViews::containsHalfOpen(canvas, help->pos())) tip = toolTipAt(help->pos() - canvas.topLeft());
        if (tip) {
            QToolTip::showText(help->globalPos(), plainToolTip(QString::fromStdString(*tip)), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return TreemapRenderer::event(event);
}

} // namespace quorvane::app
