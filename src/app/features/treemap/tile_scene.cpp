/*
 * Turns a finished layout into the list of tiles the widget paints, with each text, symbol and dot
 * already placed in layout coordinates. `build` walks the placements in order, finds the scene
 * index of each tile's container and hands both to `buildTile`. That sets the hover, selection and
 * relation flags first, then passes the tile to the builder for a container, the free space or a
 * leaf, which reads those flags. A media overlay comes last. `restyle` runs `buildTile` again for
 * a few tiles, using the placement and parent stored in them, so it needs the layout the scene was
 * built from.
 */
#include "app/features/treemap/tile_scene.h"
#include "app/design/flattened_color.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/tile_hint.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app::TileScene {

namespace {

// Text boxes are sized from the font size alone (the painter elides what does not fit), which keeps
// the scene free of font metrics.
double lineHeight(double size) { return std::ceil(size * 1.25); }
double estimatedWidth(const std::string& text, double size) {
    std::size_t characters = 0;
    for (const char byte : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so code points are
        // counted, not bytes: "Größe" is 7 bytes but 5 characters, estimated at 24 points in size
        // 8.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
    }
    return std::ceil(static_cast<double>(characters) * size * 0.6);
}

const QColor kWhite = QColor(255, 255, 255);

std::string byteText(std::int64_t bytes, const NumberLocale& locale) { return formatBytes(bytes, locale); }

// Reads the size fields directly, without the exception `displayedBytes` inherits for the free
// space; `buildFreeSpace` prints allocated bytes itself.
std::int64_t shownBytes(const ScanNode& node, TreemapSizeMode sizeMode) {
    return sizeMode == TreemapSizeMode::logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
}

bool showsName(TreemapLabelMode mode) {
    return mode == TreemapLabelMode::name || mode == TreemapLabelMode::nameAndSize;
}
bool showsSize(TreemapLabelMode mode) {
    return mode == TreemapLabelMode::nameAndSize || mode == TreemapLabelMode::size;
}

// Fills the header row from both ends: `left` and `right` close in as the symbol, the check mark
// and the size take their room, and the name gets what remains between them.
void buildContainer(Tile& tile, const ScanNode& node, const HierarchicalTreemapPlacement& placement,
                    const Inputs& inputs) {
    const QRectF& r = tile.rect;
    tile.fill = withAlphaScaled(TreemapColorResolver::color(node, inputs.colorMode, inputs.palette),
                                tile.depth == 0 ? 0.82 : 0.9);
    // Hover wins over relation; the two washes are never laid over each other.
    if (tile.hovered) {
        tile.wash = withAlphaScaled(kWhite, 0.16);
    } else if (tile.related) {
        tile.wash = withAlphaScaled(kWhite, 0.09);
    }
    tile.opacity = tile.dimmed ? 0.28 : 1.0;
    // Fill, wash and opacity are set by now, so without labels a container still shows its state
    // through them, but has no header symbols, the check mark included.
    if (inputs.labelMode == TreemapLabelMode::none) return;
    // Header text and symbols in the colour that reads on the header's fill.
    const QColor ink = labelColorOn(tile.fill, AnalyticViews::canvasBackground(inputs.scheme));

    const bool top = tile.depth == 0;
    const double pad = top ? 8 : 6;
    const double symbolSize = top ? 10 : 8;
    // A tile shorter than its header centres the row in its own height instead.
    const double band = std::min(placement.headerHeight, r.height());
    const double centreY = r.top() + band / 2;
    // Boxes of different font sizes share one centre line. A negative width becomes 0, and the
    // painter skips a text whose box has no width.
    auto rowBox = [&](double x, double width, double size) {
        const double height = lineHeight(size);
        return QRectF(x, centreY - height / 2, std::max(width, 0.0), height);
    };
    double left = r.left() + pad;
    double right = r.right() - pad;
    tile.symbols.push_back({node.kind == NodeKind::package ? "shippingbox.fill" : "folder.fill",
                            rowBox(left, symbolSize, symbolSize), symbolSize, true, 1, ink});
    left += symbolSize + 5;
    // The mark is placed before the size and the name, so both are measured against the reduced
    // `right`: in a top tile 200 wide, it moves from 192 to 177.
    if (tile.selected) {
        tile.symbols.push_back({"checkmark.circle.fill", rowBox(right - 10, 10, 10), 10, true, 1, ink});
        right -= 10 + 5;
    }
    if (showsSize(inputs.labelMode) && r.width() > 108) {
        const double size = top ? 9 : 7;
        Text text{byteText(shownBytes(node, inputs.sizeMode), inputs.locale)};
        // The estimate is capped by the room left after the symbols, so a long figure is elided
        // rather than laid over the folder symbol.
        const double width = std::min(estimatedWidth(text.text, size), std::max(right - left, 0.0));
        text.box = rowBox(right - width, width, size);
        text.size = size;
        text.weight = FontWeight::medium;
        text.rounded = true;
        text.opacity = 0.78;
        text.color = ink;
        text.alignRight = true;
        tile.texts.push_back(std::move(text));
        right -= width + 5;
    }
    if (showsName(inputs.labelMode)) {
        Text text{shownName(node.name)};
        // `right` has already given up the room of the mark and the size, which is why the name is
        // measured last. In a narrow tile this difference can be negative; `rowBox` turns it into
        // 0.
        text.box = rowBox(left, right - 2 - left, symbolSize);
        text.size = symbolSize;
        text.weight = FontWeight::semibold;
        text.color = ink;
        // Put in front although it is built last, so the name is the first text whether or not a
        // size is shown.
        tile.texts.insert(tile.texts.begin(), std::move(text));
    }
}

// Below this width the free-space tile drops its symbol, words and note.
constexpr double kCompactFreeSpaceWidth = 120;

// Stacks caption, bytes, share and note downwards, `y` being the top of the next row. Rows are not
// tested against the tile's height; the painter's clip cuts those that run past it. The label mode
// plays no part here.
void buildFreeSpace(Tile& tile, const ScanNode& node, std::int64_t rootBytes, const Inputs& inputs) {
    const QRectF& r = tile.rect;
    const bool dark = inputs.scheme == ColorScheme::dark;
    const QColor card = dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f) : QColor::fromRgbF(0.886f, 0.91f, 0.945f);
    const QColor ink = dark ? QColor::fromRgbF(0.8f, 0.84f, 0.9f) : QColor::fromRgbF(0.24f, 0.28f, 0.35f);
    tile.fill = card;
    if (tile.hovered) tile.wash = withAlphaScaled(ink, 0.06);
    tile.opacity = tile.dimmed ? 0.35 : 1.0;
    tile.dotColor = dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.09f);
    // The pattern is computed from (0, 0) and shifted to the tile's corner, as all boxes of a tile
    // are in layout coordinates.
    for (const QPointF& dot : patternDots(r.width(), r.height())) tile.dots.push_back(dot + r.topLeft());

    const double percentage = freeSpacePercentage(node.sizes.allocatedBytes, inputs.volumeCapacityBytes, rootBytes);
    // A narrow tile (a map in the comparison sheet) keeps its figures whole: tighter margins, no
    // symbol, smaller bytes, the share without its words, and no note.
    const bool compact = r.width() < kCompactFreeSpaceWidth;
    const double pad = compact ? 6 : 12;
    const double x = r.left() + pad;
    const double width = std::max(r.width() - 2 * pad, 0.0);
    double y = r.top() + pad;

    const double headerHeight = lineHeight(9);
    const double symbolRoom = compact ? 0 : 9 + 6;
    if (!compact) tile.symbols.push_back({"internaldrive", QRectF(x, y, 9, headerHeight), 9, true, 0.72, ink});
    Text caption{QVStrings::text("VERFÜGBAR", "VERFÜGBAR")};
    // The badge's 6 points and a gap of 6. With the symbol's 15, a tile 200 wide leaves the
    // caption 176 - 15 - 12 = 149 points.
    const double badgeRoom = compact ? 0 : 6 + 6;
    caption.box = QRectF(x + symbolRoom, y, std::max(width - symbolRoom - badgeRoom, 0.0), headerHeight);
    caption.size = 9;
    caption.weight = FontWeight::bold;
    caption.opacity = 0.72;
    caption.color = ink;
    caption.tracking = 0.8;
    tile.texts.push_back(std::move(caption));
    if (!compact) {
        tile.badge = QRectF(r.right() - pad - 6, y + (headerHeight - 6) / 2, 6, 6);
        tile.badgeColor = withAlphaScaled(AppTheme::teal(), 0.72);
    }
    y += headerHeight + 5;

    // 14 points below a width of 120, 19 from 120 up to and including 180, 26 above.
    const double bytesSize = compact ? 14 : r.width() > 180 ? 26 : 19;
    Text bytes{byteText(node.sizes.allocatedBytes, inputs.locale)};
    bytes.box = QRectF(x, y, width, lineHeight(bytesSize));
    bytes.size = bytesSize;
    bytes.weight = FontWeight::semibold;
    bytes.rounded = true;
    bytes.color = ink;
    y += bytes.box.height() + 5;
    tile.texts.push_back(std::move(bytes));

    Text share{compact ? inputs.locale.fixed(percentage, 1) + " %" : percentOfVolume(percentage, inputs.locale)};
    share.box = QRectF(x, y, width, lineHeight(10));
    share.size = 10;
    share.weight = FontWeight::medium;
    share.opacity = 0.68;
    share.color = ink;
    y += share.box.height() + 5;
    tile.texts.push_back(std::move(share));
    if (compact) return;

    Text note{QVStrings::text("Frei · nicht in Größenrangfolge", "Frei · nicht in Größenrangfolge")};
    note.box = QRectF(x, y, width, lineHeight(9));
    note.size = 9;
    note.opacity = 0.5;
    note.color = ink;
    tile.texts.push_back(std::move(note));
}

// Places the labels from the top down and drops them step by step as the tile shrinks: first the
// second name line or the size, then the whole block.
void buildLeaf(Tile& tile, const ScanNode& node, const Inputs& inputs) {
    const QRectF& r = tile.rect;
    const double w = r.width();
    const double h = r.height();
    const double depthOpacity = tile.depth == 0 ? 1.0 : tile.depth == 1 ? 0.97 : 0.93;
    tile.fill = withAlphaScaled(TreemapColorResolver::color(node, inputs.colorMode, inputs.palette), depthOpacity);
    if (tile.hovered) {
        tile.wash = withAlphaScaled(kWhite, 0.2);
    } else if (tile.related) {
        tile.wash = withAlphaScaled(kWhite, 0.12);
    }
    tile.opacity = tile.dimmed ? 0.28 : 1.0;
    // Labels and marks in the colour that reads on the tile's fill.
    const QColor ink = labelColorOn(tile.fill, AnalyticViews::canvasBackground(inputs.scheme));

    // The limits are strict: a tile exactly 58 wide or 27 high has no label block.
    if (inputs.labelMode != TreemapLabelMode::none && w > 58 && h > 27) {
        const double pad = w > 100 ? 7 : 5;
        const double x = r.left() + pad;
        const double width = std::max(w - 2 * pad, 0.0);
        double y = r.top() + pad;
        const double top = y;
        if (showsName(inputs.labelMode)) {
            const double nameSize = w > 130 ? 10 : 8;
            const int lines = h > 58 ? 2 : 1;
            const double rowHeight = lineHeight(nameSize) * lines;
            double nameX = x;
            if (const auto icon = leafIcon(node)) {
                const double symbolSize = tile.depth <= 1 ? 9 : 7;
                // The symbol is centred on the whole name block: with two lines of size 10 the
                // block is 26 high, the symbol's box 13, so it starts 6.5 below the top.
                tile.symbols.push_back(
                    {*icon, QRectF(x, y + (rowHeight - lineHeight(nameSize)) / 2, symbolSize, lineHeight(nameSize)),
                     symbolSize, true, 1, ink});
                nameX += symbolSize + 4;
            }
            Text name{shownName(node.name)};
            name.box = QRectF(nameX, y, std::max(x + width - nameX, 0.0), rowHeight);
            name.size = nameSize;
            name.weight = FontWeight::semibold;
            name.maxLines = lines;
            name.color = ink;
            tile.texts.push_back(std::move(name));
            y += rowHeight + 2;
        }
        // In the size-only mode `y` has not moved, so the size takes the place of the name.
        if (showsSize(inputs.labelMode) && h > 36 && w > 66) {
            Text size{byteText(shownBytes(node, inputs.sizeMode), inputs.locale)};
            size.box = QRectF(x, y, width, lineHeight(8));
            size.size = 8;
            size.weight = FontWeight::medium;
            size.rounded = true;
            size.opacity = 0.8;
            size.color = ink;
            y += size.box.height() + 2;
            tile.texts.push_back(std::move(size));
        }
        // Takes back the gap of 2 after the last row. In a tile 140 by 60 with name and size, `y`
        // runs from 7 to 35 to 47, so the block is 38 high. If no row fitted, `y` still equals
        // `top` and the height is clamped from -2 to 0.
        tile.labelBlock = QRectF(x, top, width, std::max(y - 2 - top, 0.0));
    }
    // Outside the label test, so a selected leaf has its mark in every label mode and at every
    // size; the painter clips it to the tile.
    if (tile.selected) {
        const double size = 13;
        tile.symbols.push_back({"checkmark.circle.fill",
                                QRectF(r.right() - 6 - size, r.bottom() - 6 - size, size, size), size, true, 1, ink});
    }
}

} // namespace

// Goes through the layout's own rule, so the tooltip and the accessible name give the bytes the
// area stands for: allocated bytes for the free space even in the logical basis.
std::int64_t displayedBytes(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    return NestedTreemapLayout::value(node, sizeMode);
}

std::string tooltip(const ScanNode& node, TreemapSizeMode sizeMode, const NumberLocale& locale) {
    return placeText(node, locale) + " \u00b7 " + byteText(displayedBytes(node, sizeMode), locale);
}

std::string accessibleName(const ScanNode& node, TreemapSizeMode sizeMode, const NumberLocale& locale) {
    return shownName(node.name) + ", " + byteText(displayedBytes(node, sizeMode), locale);
}

// The order decides where several apply: a duplicate file gets the duplicate symbol, not the
// document.
std::optional<std::string> leafIcon(const ScanNode& node) {
    if (node.folderMatch && node.folderMatch->kind == FolderMatchKind::exactDirectoryTree) return "folder.fill";
    if (node.duplicate) return "square.on.square";
    if (node.kind == NodeKind::file) return "doc.fill";
    if (node.kind == NodeKind::package) return "shippingbox.fill";
    return std::nullopt;
}

std::vector<QPointF> patternDots(double width, double height) {
    std::vector<QPointF> dots;
    // The first dot sits at 9, so a side of 9 or less has none; written as a negation, the test
    // also stops on NaN.
    if (!(width > 9) || !(height > 9)) return dots;
    // Dots lie at 9, 23, 37 and so on: a tile 40 by 25 gets three columns and two rows, six dots.
    for (double y = 9; y < height; y += 14) {
        for (double x = 9; x < width; x += 14) dots.emplace_back(x, y);
    }
    return dots;
}

double freeSpacePercentage(std::int64_t freeBytes, std::int64_t volumeCapacityBytes, std::int64_t rootBytes) noexcept {
    const std::int64_t whole = volumeCapacityBytes >= 1 ? volumeCapacityBytes : rootBytes;
    // Keeps the division below from a zero or negative whole.
    if (whole < 1) return 0;
    // 25 free of 200 gives 12.5. The clamp holds the share at 100 when the free bytes exceed the
    // whole, and at 0 when they are negative.
    return std::clamp(static_cast<double>(freeBytes) / static_cast<double>(whole) * 100, 0.0, 100.0);
}

std::string percentOfVolume(double percentage, const NumberLocale& locale) {
    return QVStrings::format("visualization.percent_of_volume", "%@ %% des Volumes", {locale.fixed(percentage, 1)},
                             locale);
}

namespace {

// One placement's tile; `parent` as `build` found it.
Tile buildTile(const NestedTreemapLayout::Result& layout, std::size_t index, const Inputs& inputs,
               std::optional<std::size_t> parent) {
    // Must not be null, as it is dereferenced below: `build` skips placements without a node, and
    // `restyle` reaches only placements that already have a tile.
    const ScanNode* node = layout.nodeFor[index];
    // An empty set counts as no relation at all; otherwise every tile would be dimmed.
    const bool relating = inputs.relatedNodeIDs && !inputs.relatedNodeIDs->empty();
    const QColor border =
        inputs.scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.55f) : QColor::fromRgbF(1, 1, 1, 0.9f);
    const auto& placement = layout.placements[index];
    Tile tile;
    tile.placement = index;
    tile.id = placement.id;
    tile.depth = placement.depth;
    tile.parent = parent;
    tile.rect = layout.tileRects[index];
    tile.hovered = inputs.hoveredNodeID && *inputs.hoveredNodeID == node->id;
    tile.selected = inputs.selectedNodeID && *inputs.selectedNodeID == node->id;
    tile.related = relating && inputs.relatedNodeIDs->count(node->id) > 0;
    tile.border = border;
    if (placement.isContainer) {
        tile.content = Content::container;
        tile.dimmed = relating && !tile.related;
        buildContainer(tile, *node, placement, inputs);
    } else if (node->kind == NodeKind::capacityFree) {
        tile.content = Content::freeSpace;
        tile.dimmed = relating; // free space is never related, so any highlight dims it
        buildFreeSpace(tile, *node, layout.rootBytes, inputs);
    } else {
        tile.content = Content::leaf;
        tile.dimmed = relating && !tile.related;
        buildLeaf(tile, *node, inputs);
    }
    const Rect& full = placement.rect;
    // The limits apply to the full placement rectangle, not the inset one. The callback is tested
    // before the call because calling an empty `std::function` throws.
    if (inputs.showsMediaPreviews && !placement.isContainer && std::abs(full.width) > 70 &&
        std::abs(full.height) > 54 && inputs.previewablePath) {
        if (auto path = inputs.previewablePath(*node)) {
            auto overlay = std::make_shared<Overlay>();
            overlay->path = std::move(*path);
            if (inputs.labelMode != TreemapLabelMode::none) {
                const QRectF& r = tile.rect;
                const double plateHeight = lineHeight(8) + 4;
                // The estimated name plus 5 points on each side, at most the tile's width less 4
                // on each side. "Foto" in size 8 is estimated at 20, giving a plate of 30 by 14.
                const double plateWidth =
                    std::max(std::min(estimatedWidth(shownName(node->name), 8) + 10, r.width() - 8), 0.0);
                overlay->nameBack = QRectF(r.left() + 4, r.bottom() - 4 - plateHeight, plateWidth, plateHeight);
                Text name{shownName(node->name)};
                name.box = overlay->nameBack->adjusted(5, 2, -5, -2);
                name.size = 8;
                name.weight = FontWeight::semibold;
                name.color = kWhite;
                overlay->name = std::move(name);
            }
            tile.overlay = std::move(overlay);
        }
    }
    return tile;
}

} // namespace

std::vector<Tile> build(const NestedTreemapLayout::Result& layout, const Inputs& inputs) {
    std::vector<Tile> tiles;
    tiles.reserve(layout.placements.size());
    // Containers come before the tiles inside them, so a tile's container is always known by then.
    std::unordered_map<std::string_view, std::size_t> containers;
    for (std::size_t index = 0; index < layout.placements.size(); ++index) {
        if (layout.nodeFor[index] == nullptr) continue; // a placement without a node draws nothing
        const auto& placement = layout.placements[index];
        std::optional<std::size_t> parent;
        // When the named container has no tile, `parent` stays empty and the tile is still drawn.
        if (placement.depth > 0 && placement.parentID) {
            const auto container = containers.find(*placement.parentID);
            if (container != containers.end()) parent = container->second;
        }
        // `tiles.size()` is the index this tile is about to get. It falls behind `index` once a
        // placement has been skipped, so the two must not be swapped. The key is a view into the
        // layout's own string, which stays put while `tiles` is filled.
        if (placement.isContainer) containers.emplace(placement.id, tiles.size());
        tiles.push_back(buildTile(layout, index, inputs, parent));
    }
    return tiles;
}

// Neither the number nor the order of tiles changes, so the `parent` indices held by other tiles
// stay valid.
void restyle(std::vector<Tile>& tiles, const NestedTreemapLayout::Result& layout, const Inputs& inputs,
             const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    for (auto& tile : tiles) {
        if (std::find(ids.begin(), ids.end(), tile.id) == ids.end()) continue;
        // Placement and parent are read from the old tile before the assignment replaces it.
        tile = buildTile(layout, tile.placement, inputs, tile.parent);
    }
}

} // namespace quorvane::app::TileScene
