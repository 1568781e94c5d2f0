/*
 * Paints the type-bars view and answers what lies under the pointer. The rows with their bytes
 * come from a memo, while their places are laid out again for each paint, hit test, tooltip and
 * hover footprint, so they follow the canvas size without the bytes being summed again. Rows and
 * places are two parallel lists: a position found in the places is used to read the row, and the
 * same goes for the segments within a row. Both lists therefore have to keep the same order.
 */
#include "app/features/type_bars/views/type_bars_renderer.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr double kTypeBarsLegendSpacing = 12;
constexpr double kTypeBarsLegendIconGap = 4;
constexpr double kTypeBarsIconGap = 6;
constexpr double kTypeBarsIconWidth = 14;
constexpr double kTypeBarsRowRadius = 6;

// Opaque in both schemes, so it has to be painted before the row's icon, name, bar and bytes, or
// it would cover them.
QColor typeBarsHoverFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                       : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
}

// The own-files row is asked for first because its folder position names no node; rows.folder(row)
// may only be called once that case is out of the way.
std::string_view typeBarsRowSymbol(const TypeBarRows& rows, const TypeBarRows::Row& row) {
    if (row.ownFiles) return "doc.on.doc";
    return rows.folder(row).kind == NodeKind::package ? "shippingbox.fill" : "folder.fill";
}

std::string typeBarsRowName(const TypeBarRows& rows, const TypeBarRows::Row& row) {
    return row.ownFiles ? ZoomScope::ownFilesTitle() : rows.folder(row).name;
}

} // namespace

TypeBarsRenderer::TypeBarsRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {
    // A row's hover is its own: leaving it leaves another row's hover alone.
    setLeavingClearsOnlyOwnHover(true);
}

// The key holds what the rows depend on: the revision of the nodes, the zoom root and the size
// mode. The canvas size is left out, so resizing reuses the rows. An input newly read by the build
// has to go into the key too, or old rows would be shown after it changes.
const TypeBarRows& TypeBarsRenderer::rows() {
    const RendererInputs& in = inputs();
    return m_rows.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, std::nullopt),
        [&in] { return TypeBarRows::build(in.nodes, in.zoomRootID, in.sizeMode, childIndexOf(in)); });
}

// Only the size is passed on, so the places count from the canvas's own corner, and points tested
// against them must do so as well.
TypeBarsLayout TypeBarsRenderer::layout() { return TypeBarsLayout::build(rows(), canvasRect().size()); }

void TypeBarsRenderer::paintLegend(QPainter& painter, const QRectF& legend, ColorScheme scheme, bool withUnlisted) {
    const QFont symbol = symbolFont(TypeScale::fine.demiBold());
    const QFont title = fontFor(TypeScale::caption.medium());
    const QFontMetricsF symbolMetrics(symbol);
    const QFontMetricsF titleMetrics(title);
    double x = legend.left();
    // Draws one entry at x and moves x to the next one. With x at 14, a glyph 10 wide and a title
    // 40 wide, the title starts at 14 + 10 + 4 = 28 and the next entry at 28 + 40 + 12 = 80.
    const auto item = [&](std::string_view symbolName, const QColor& color, const std::string& name) {
        const QString glyph = Symbols::text(symbolName);
        const QString text = QString::fromStdString(name);
        const double glyphWidth = symbolMetrics.horizontalAdvance(glyph);
        const double textWidth = titleMetrics.horizontalAdvance(text);
        painter.setFont(symbol);
        painter.setPen(color);
        painter.drawText(QRectF(x, legend.top(), glyphWidth, legend.height()), Qt::AlignCenter, glyph);
        x += glyphWidth + kTypeBarsLegendIconGap;
        painter.setFont(title);
        painter.setPen(secondaryForeground(scheme));
        // The extra point keeps a fractional text width from clipping the last letter; x moves on
        // without it, so the spacing stays even.
        painter.drawText(QRectF(x, legend.top(), textWidth + 1, legend.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        x += textWidth + kTypeBarsLegendSpacing;
    };
    for (const FileCategory category : typeFilterCategories()) {
        item(AppTheme::categorySymbol(category), AppTheme::categoryColor(category, inputs().palette),
             typeClusterTitle(category));
    }
    if (withUnlisted) item(UnlistedBytes::symbol(), UnlistedBytes::color(), UnlistedBytes::title());
}

void TypeBarsRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const TypeBarRows& source = rows();
    const TypeBarsLayout places = TypeBarsLayout::build(source, size);
    // Rows below the canvas's end count too, so the legend does not change with the canvas height.
    const bool withUnlisted = std::any_of(source.rows.begin(), source.rows.end(), [](const TypeBarRows::Row& row) {
        return std::any_of(row.segments.begin(), row.segments.end(),
                           [](const TypeBarRows::Segment& segment) { return segment.unlisted; });
    });
    paintLegend(painter, places.legend, scheme, withUnlisted);
    const auto& hovered = paintedHover();
    const NumberLocale locale = NumberLocale::current();
    const QFont icon = symbolFont(TypeScale::note);
    const QFont name = fontFor(TypeScale::text.demiBold());
    const QFont bytes = fontFor(TypeScale::text.medium());
    const QFontMetricsF nameMetrics(name);
    const QPen stroke(AnalyticViews::nodeOutline(scheme), 1);
    for (std::size_t i = 0; i < places.rows.size(); ++i) {
        const TypeBarsLayout::Row& row = places.rows[i];
        // Relies on the rows running from top to bottom: the first one starting at or below the
        // lower edge ends the loop. In a canvas 200 high a row starting at 199 is still painted,
        // one starting at 200 is not.
        if (row.rect.top() >= size.height()) break; // cut off by the canvas
        const TypeBarRows::Row& entry = source.rows[i];
        if (hovered == source.id(entry)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(typeBarsHoverFill(scheme));
            painter.drawRoundedRect(row.rect, kTypeBarsRowRadius, kTypeBarsRowRadius);
        }
        painter.setFont(icon);
        painter.setPen(secondaryForeground(scheme));
        const QRectF iconRect(row.name.left(), row.name.top(), kTypeBarsIconWidth, row.name.height());
        painter.drawText(iconRect, Qt::AlignCenter, Symbols::text(typeBarsRowSymbol(source, entry)));
        painter.setFont(name);
        painter.setPen(primaryForeground(scheme));
        // The name gets what the icon and its gap leave: of a column 190 wide, 190 - 14 - 6 = 170.
        // A longer name is elided to that width.
        const QRectF nameRect(iconRect.right() + kTypeBarsIconGap, row.name.top(),
                              row.name.width() - iconRect.width() - kTypeBarsIconGap, row.name.height());
        painter.drawText(
            nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(shownNameText(typeBarsRowName(source, entry)), Qt::ElideRight, nameRect.width()));

        if (row.bar.width() > 0) {
            QPainterPath bar;
            bar.addRoundedRect(row.bar, TypeBarsLayout::kBarRadius, TypeBarsLayout::kBarRadius);
            painter.save();
            // Segments are plain rectangles at least 1 point wide and may run past the bar's end,
            // so the clip both rounds the corners and cuts the excess. Intersecting keeps a clip
            // that was already set.
            painter.setClipPath(bar, Qt::IntersectClip);
            for (const TypeBarsLayout::Segment& segment : row.segments) {
                painter.fillRect(segment.rect, segment.unlisted
                                                   ? UnlistedBytes::color()
                                                   : AppTheme::categoryColor(segment.category, inputs().palette));
            }
            // The clip has to go before the outline is drawn: the stroke is centred on the path,
            // and its outer half would be cut away.
            painter.restore();
            painter.setPen(stroke);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(bar);
        }
        painter.setFont(bytes);
        painter.setPen(secondaryForeground(scheme));
        painter.drawText(row.bytes, Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(formatBytes(source.rows[i].totalBytes, locale)));
    }
}

std::optional<QRectF> TypeBarsRenderer::hoverFootprint(const std::string& id) {
    // A hovered row gains a rounded fill behind it, nothing else.
    const TypeBarsLayout places = layout();
    const TypeBarRows& source = rows();
    for (std::size_t i = 0; i < places.rows.size() && i < source.rows.size(); ++i) {
        if (source.id(source.rows[i]) == id)
            return places.rows[i].rect.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
    }
    // An identifier without a row gives an empty rectangle, not nullopt.
    return QRectF();
}

std::optional<std::string> TypeBarsRenderer::hitAt(QPointF point) {
    const TypeBarsLayout places = layout();
    const auto row = places.rowAt(point);
    if (!row) return std::nullopt;
    const TypeBarRows& source = rows();
    // Copied into a string of its own, since id() hands out only a view.
    return std::string(source.id(source.rows[*row]));
}

std::optional<std::string> TypeBarsRenderer::zoomTarget(const std::string& hitID) {
    // The own files are no folder to zoom into.
    if (hitID == ZoomScope::kOwnFilesID) return std::nullopt;
    return hitID;
}

std::optional<std::string> TypeBarsRenderer::toolTipAt(QPointF point) {
    const TypeBarsLayout places = layout();
    const auto hit = places.segmentAt(point);
    if (!hit) return std::nullopt;
    const TypeBarRows& source = rows();
    // The places and the rows are fetched separately, so both positions are checked before they
    // index the rows.
    if (hit->first >= source.rows.size() || hit->second >= source.rows[hit->first].segments.size()) return std::nullopt;
    return typeBarsSegmentText(source, hit->first, source.rows[hit->first].segments[hit->second],
                               NumberLocale::current());
}

std::optional<ZoomScope::Missing> TypeBarsRenderer::missingContent() {
    // The own-files row counts as well: a level with loose files but no folders is not reported as
    // missing.
    if (!rows().rows.empty()) return std::nullopt;
    return ZoomScope::Missing::folders;
}

std::unique_ptr<TreemapRenderer> makeTypeBarsRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<TypeBarsRenderer>(interaction, parent);
}

} // namespace quorvane::app
