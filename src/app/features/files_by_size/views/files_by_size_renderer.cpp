/*
 * Paints the largest files as treemap tiles below a one-line coverage band and answers hit, hover
 * and empty-state queries from the same data. Inputs pass through two memo boxes: the selection,
 * keyed without the canvas size, feeds the layout, keyed with it. Painting, hit testing and hover
 * footprints all go through layout(), so they agree on the tile rectangles for the same inputs and
 * size.
 */
#include "app/features/files_by_size/views/files_by_size_renderer.h"

#include <QPainter>

#include "app/design/flattened_color.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/treemap_color_resolver.h"

namespace quorvane::app {

FilesBySizeRenderer::FilesBySizeRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const FilesBySizeSelection& FilesBySizeRenderer::selection() {
    const RendererInputs& in = inputs();
    return m_selection.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, std::nullopt),
        [&in] { return FilesBySizeSelection::select(in.nodes, in.zoomRootID, in.sizeMode, childIndexOf(in)); });
}

const FilesBySizeLayout& FilesBySizeRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    // The choice and order of the files outlive a resize; only the squarifying depends on the size.
    const FilesBySizeSelection& chosen = selection();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size), [&] {
            // The tiles lie below the line that says what part of the scope they cover.
            const double band = chosen.files.empty() ? 0 : std::min(kCoverageBandHeight, size.height());
            // A canvas 300 high gives tiles from y = 20 with a height of 280. Without files the
            // band takes no room, and on a canvas lower than the band the tile area shrinks to
            // zero height.
            return FilesBySizeLayout::build(chosen, in.sizeMode,
                                            QRectF(0, band, size.width(), std::max(0.0, size.height() - band)));
        });
}

std::optional<std::string> FilesBySizeRenderer::coverageText() {
    return filesBySizeCoverage(selection(), NumberLocale::current());
}

void FilesBySizeRenderer::paintCanvas(QPainter& painter, QSizeF, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const FilesBySizeLayout& tiles = layout();
    const auto& hovered = paintedHover();
    const auto& selected = interaction().selectedNodeID();
    // Whether the set is empty decides if unrelated tiles dim. The pointer itself must not be null
    // here or in hoverFootprint.
    const bool relatedShown = !in.relatedNodeIDs->empty();
    const NumberLocale locale = NumberLocale::current();
    const QColor outline = AnalyticViews::nodeOutline(scheme);
    const QFont small = fontFor(TextRole::canvasLabel);
    const QFont large = fontFor(TextRole::canvasHeader);
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    const std::optional<QRectF>& area = paintedArea();
    // The text is drawn only when the repaint has no set area or its area starts above the band's
    // lower edge.
    if (const std::optional<std::string> coverage = filesBySizeCoverage(selection(), locale);
        coverage && (!area || area->top() < kCoverageBandHeight)) {
        const QRectF box(7, 3, std::max(0.0, canvasRect().width() - 14), kCoverageBandHeight - 6);
        painter.setFont(large);
        painter.setPen(withAlphaScaled(primaryForeground(scheme), 0.85));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(QString::fromStdString(*coverage), Qt::ElideRight,
                                                          static_cast<int>(box.width())));
    }
    for (const FilesBySizeLayout::Tile& tile : tiles.tiles()) {
        // Tiles outside the repainted area are dropped before their style, label and colour are
        // worked out.
        if (area && !reachesInto(tile.rect, *area)) continue;
        const ScanNode& node = tiles.node(tile);
        FilesBySizeTileStyle::Input input;
        input.rect = tile.rect;
        input.hovered = hovered == node.id;
        input.selected = selected == node.id;
        input.relatedShown = relatedShown;
        input.related = relatedShown && in.relatedNodeIDs->contains(node.id);
        input.labelMode = in.labelMode;
        input.sizeMode = in.sizeMode;
        const FilesBySizeTileStyle style = FilesBySizeTileStyle::of(node, input, locale);
        if (!style.drawn) continue;
        QColor fill = TreemapColorResolver::color(node, in.colorMode, in.palette);
        // Scaling the existing alpha keeps any transparency of the palette colour: 0.8 at an
        // opacity of 0.5 becomes 0.4.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * style.opacity));
        // Tiles lie side by side on the canvas: opaque colours paint fast at any pixel ratio.
        fill = flattenedOnto(fill, canvas);
        const QString label = style.label ? QString::fromStdString(*style.label) : QString();
        // The label is passed as a pointer to a local string, with null for no label, so it must
        // not be kept beyond the call.
        paintTile(painter, style.tile, fill, outline, 1, style.selected, style.label ? &label : nullptr, style.labelBox,
                  style.labelPoints == 10 ? large : small);
    }
}

std::optional<QRectF> FilesBySizeRenderer::hoverFootprint(const std::string& id) {
    // Without a related set a hovered tile looks like any other.
    if (inputs().relatedNodeIDs->empty()) return QRectF();
    const FilesBySizeLayout& tiles = layout();
    for (const FilesBySizeLayout::Tile& tile : tiles.tiles()) {
        // The rectangle grows by the stroke's reach, so a repaint also covers the outline around
        // the tile's edge.
        if (tiles.node(tile).id == id)
            return tile.rect.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
    }
    // An identifier without a tile, such as a file beyond the 900 kept, changes nothing on the
    // canvas, hence an empty rectangle.
    return QRectF();
}

// Goes from point to tile index to node identifier. Points in the coverage band hit nothing, as
// the tiles start below it.
std::optional<std::string> FilesBySizeRenderer::hitAt(QPointF point) {
    const FilesBySizeLayout& tiles = layout();
    const auto tile = tiles.tileAt(point);
    if (!tile) return std::nullopt;
    return tiles.node(tiles.tiles()[*tile]).id;
}

std::optional<ZoomScope::Missing> FilesBySizeRenderer::missingContent() {
    // This asks the selection and not the layout, so the answer does not depend on the canvas size
    // and nothing is squarified for it.
    if (!selection().files.empty()) return std::nullopt;
    return ZoomScope::Missing::files;
}

std::unique_ptr<TreemapRenderer> makeFilesBySizeRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<FilesBySizeRenderer>(interaction, parent);
}

} // namespace quorvane::app
