#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRectF>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "app/design/treemap_palette.h"
#include "app/features/treemap/nested_treemap_layout.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// Everything the nested treemap draws, as plain values: one tile per placement, in placement order
// (which is also the stacking order: every container before the tiles inside it). The widget only
// paints what is here, so every threshold and colour is testable without a window.
namespace TileScene {

enum class Content { container, freeSpace, leaf };

enum class FontWeight { regular, medium, semibold, bold };

struct Text {
    std::string text{};
    QRectF box{};    // laid out from the top-left; the painter elides to the box and the line limit
    double size = 0; // points
    FontWeight weight = FontWeight::regular;
    bool rounded = false;
    int maxLines = 1;
    double opacity = 1;
    QColor color{};
    bool alignRight = false;
    double tracking = 0;
};

struct Symbol {
    std::string name;
    QRectF box; // the glyph is centred in it
    double size = 0;
    bool bold = false;
    double opacity = 1;
    QColor color;
};

struct Overlay {
    std::string path;               // the media file a thumbnail is asked for
    std::optional<QRectF> nameBack; // the rounded black plate behind the name, absent without a label
    std::optional<Text> name;
};

struct Tile {
    std::size_t placement = 0; // index into the layout's placements
    std::string id;
    std::int64_t depth = 0;
    // The index in the scene of the container the tile lies in; none for the top level (and for a
    // tile whose container is not drawn).
    std::optional<std::size_t> parent;
    QRectF rect; // the inset tile rectangle
    Content content = Content::leaf;
    QColor fill;                // with its opacity
    std::optional<QColor> wash; // hover or relation highlight over the fill
    bool hovered = false;
    bool selected = false;
    bool related = false;
    bool dimmed = false;
    double opacity = 1;               // of the whole tile
    std::optional<QRectF> labelBlock; // a leaf's label block (present also when it stays empty)
    std::vector<Text> texts;
    std::vector<Symbol> symbols;
    std::optional<QRectF> badge; // the free-space tile's teal dot
    QColor badgeColor;
    std::vector<QPointF> dots; // top-left corners of the 1.6-point pattern dots
    QColor dotColor;
    // Shared and rare: held apart, so a tile stays small (a flat scene holds tens of thousands of them
    // and is built again for each new layout).
    std::shared_ptr<const Overlay> overlay;
    QColor border;
};

struct Inputs {
    TreemapColorMode colorMode = TreemapColorMode::category;
    TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    TreemapLabelMode labelMode = TreemapLabelMode::name;
    AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
    ColorScheme scheme = ColorScheme::light;
    std::optional<std::string> hoveredNodeID;
    std::optional<std::string> selectedNodeID;
    const std::set<std::string>* relatedNodeIDs = nullptr; // null reads as empty
    bool showsMediaPreviews = false;
    // The absolute path of a node that can show a thumbnail, else none; null shows no thumbnails.
    std::function<std::optional<std::string>(const ScanNode&)> previewablePath;
    NumberLocale locale = NumberLocale::current();
    // The scanned volume's capacity; 0 when unknown.
    std::int64_t volumeCapacityBytes = 0;
};

std::vector<Tile> build(const NestedTreemapLayout::Result& layout, const Inputs& inputs);
// Builds again, in place, only the tiles of the given nodes (a hover moved from one to the other):
// `tiles` must be the scene `build` made of the same layout with inputs that differ only in the hover.
void restyle(std::vector<Tile>& tiles, const NestedTreemapLayout::Result& layout, const Inputs& inputs,
             const std::vector<std::string>& ids);

// The bytes a tile shows: the layout's value rule.
std::int64_t displayedBytes(const ScanNode& node, TreemapSizeMode sizeMode) noexcept;
// "<path hint> · <bytes>"
std::string tooltip(const ScanNode& node, TreemapSizeMode sizeMode, const NumberLocale& locale);
// "<name>, <bytes>"
std::string accessibleName(const ScanNode& node, TreemapSizeMode sizeMode, const NumberLocale& locale);
// The symbol of a leaf: exact folder match, then duplicate, then file or package; else none.
std::optional<std::string> leafIcon(const ScanNode& node);
// The pattern dots of a free-space tile of the given size, relative to its top-left corner.
std::vector<QPointF> patternDots(double width, double height);
// "12,3 % des Volumes"
std::string percentOfVolume(double percentage, const NumberLocale& locale);
// The free space's share in percent of the volume's capacity; of the map's root total when the
// capacity is unknown (below 1 byte); 0 when both are. The tile's area stays on the map's basis:
// free bytes beside the bytes the size mode counts.
double freeSpacePercentage(std::int64_t freeBytes, std::int64_t volumeCapacityBytes, std::int64_t rootBytes) noexcept;

inline constexpr double kDotSize = 1.6;

} // namespace TileScene

} // namespace quorvane::app
