#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "app/core/treemap_options.h"
#include "app/design/typography.h"
#include "app/features/shared/label_fit.h"
#include "app/features/voronoi/polygon_math.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The Voronoi view's layout: one level of the tree as the cells of a power diagram that tiles the
// canvas, each cell's area close to its node's share of the level. A fixed relaxation (sunflower
// start, 26 rounds towards the centroids and the target areas) without any random source, so equal
// inputs give bit-identical cells.
namespace VoronoiLayout {

inline constexpr std::size_t kMaxChildren = 42;
inline constexpr int kRelaxationRounds = 26;

struct Cell {
    ScanNode node;
    Polygon polygon; // convex, at least 3 vertices, in canvas coordinates
    QPointF site;
    double weight = 0; // square points
};

// The children of the zoom root (the top level when none) without free space, largest first by
// the size mode (equal values in node-list order), at most 42.
std::vector<ScanNode> levelChildren(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                                    TreemapSizeMode sizeMode);

// The cells of the children in a w × h canvas, in the children's order; a child whose final cell
// has fewer than 3 vertices gets none. Empty for no children or a side of 40 points or less.
std::vector<Cell> layout(std::span<const ScanNode> children, double w, double h,
                         const std::function<std::int64_t(const ScanNode&)>& value);

// The power cell of each site clipped to the convex bounds, by successive half-plane clipping
// without tolerance: q is in the cell of i when |q − p_i|² − w_i ≤ |q − p_j|² − w_j for every j.
// `weights` is at least as long as `sites`.
std::vector<Polygon> powerCells(std::span<const QPointF> sites, std::span<const double> weights, const Polygon& bounds);

// The node whose site has the least power distance to the point, the earliest on ties; none only
// for no cells.
std::optional<std::string> hitTest(QPointF point, std::span<const Cell> cells);

// A cell's label: above 4200 square points; "name\nsize" above 9000 in name-and-size mode; a canvas
// header above 20000, else a canvas label; a box min(0.9 √A, 170) (at least 56) wide and 32 high,
// centred on the centroid.
struct Label {
    std::string text;
    TextStyle style = TextRole::canvasLabel;
    QRectF box;
};
std::optional<Label> label(const Cell& cell, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                           const NumberLocale& locale);

// Keeps labels this far from their cell's edges, inside the outline.
inline constexpr double kLabelMargin = 2;
// The labels as drawn, owned by their cell's position: each centred in its label box, cut to what
// its cell holds there (a size line that does not fit is left out, names end in "…"). Colourless:
// the colour follows the cell's fill when painting.
std::vector<PlacedLabel> placeLabels(std::span<const Cell> cells, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                                     const NumberLocale& locale);

} // namespace VoronoiLayout

} // namespace quorvane::app
