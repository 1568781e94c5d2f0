#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QImage>
#include <QTimer>
#include <QTransform>

#include "app/core/animation_clock.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/treemap_renderer.h"
#include "app/features/treemap/nested_treemap_layout.h"
#include "app/features/treemap/tile_scene.h"
#include "app/services/thumbnail_source.h"

class QAccessibleInterface;
class QPainter;

namespace quorvane::app {

// The path of a node that may show a thumbnail, else none.
using PreviewablePathRule = std::function<std::optional<std::string>(const ScanNode&)>;
// Opens the context menu of a node at a global screen position.
using ContextMenuHandler = std::function<void(const ScanNode& node, const QPoint& globalPos)>;

// Draws tile scenes with QPainter, caching the fonts it needs between frames.
class TileScenePainter {
public:
    // Animated state of one tile; the scene's own values when absent.
    struct Override {
        double opacity = 1;
        double washAlpha = 0;
        QColor washColor;
        std::optional<QRectF> rect; // where the tile is drawn while it moves
    };

    // With a canvas colour (opaque, what the tiles lie on) each tile's fill is painted as the opaque
    // colour it shows there, which the raster engine fills many times faster than a translucent one.
    void paint(QPainter& painter, const std::vector<TileScene::Tile>& tiles, ThumbnailSource* thumbnails,
               const std::function<const Override*(const TileScene::Tile&)>& overrideOf = {},
               std::optional<QRgb> canvas = std::nullopt);
    // With `within` (tile coordinates) only what may reach into it is drawn; the caller clips to it.
    // With `ground`, the opaque pixel the tile lies on everywhere it may reach, the fill (and the
    // wash) is painted opaque, as the colour it gives there.
    void paintTile(QPainter& painter, const TileScene::Tile& tile, ThumbnailSource* thumbnails,
                   const Override* override, const std::optional<QRectF>& within = std::nullopt,
                   std::optional<QRgb> ground = std::nullopt);
    // The pixel inside a tile on `ground` (fill, then wash, at the tile's opacity); none where its inside
    // is not one colour (the free-space pattern).
    static std::optional<QRgb> insideOf(const TileScene::Tile& tile, const Override* override, QRgb ground);
    // When the painter draws into an unrotated premultiplied ARGB32 image, the borders of tiles on a
    // known ground are blended straight into its pixels, which costs a fraction of the raster engine's
    // antialiased stroke. `clip` (current coordinates) bounds what may change, none where the painter
    // does not clip; a null painter ends it.
    void useImagePixels(QPainter* painter, const std::optional<QRectF>& clip = std::nullopt);

private:
    const QFont& font(double size, TileScene::FontWeight weight, double tracking);
    const QFont& symbolFont(double size);
    void paintText(QPainter& painter, const TileScene::Text& text, double opacity);
    // The 1-px border around `rect` blended into the image; false where the painter must stroke it.
    bool blendBorder(const QRectF& rect, const QColor& color);

    struct ImagePixels {
        QImage* image = nullptr;
        QTransform device; // painter coordinates to pixels
        QRect clip;        // the pixels that may change
    };
    ImagePixels m_pixels;
    QImage m_ring; // a small stroked ring, the coverage a border spreads
    std::map<std::tuple<int, int, int>, QFont> m_fonts;
    std::map<int, QFont> m_symbolFonts;
};

// The nested and the flat treemap: folders as containers with their children inside (three levels
// deep) or the zoom root's direct children, each drawn as a tile. Hover, a click (selection), a
// double click (zoom) and a secondary click (context menu) go to the node under the pointer.
class NestedTreemapRenderer final : public TreemapRenderer {
public:
    NestedTreemapRenderer(NodeInteraction& interaction, QWidget* parent,
                          std::shared_ptr<ThumbnailSource> thumbnails = nullptr,
                          PreviewablePathRule previewablePath = {});
    ~NestedTreemapRenderer() override;

    void setInputs(const RendererInputs& inputs) override;
    void hoverChanged() override;
    std::optional<ZoomScope::Missing> missingContent() override;

    // A null handler ignores secondary clicks.
    void setContextMenuHandler(ContextMenuHandler handler) { m_contextMenu = std::move(handler); }
    void setPreviewablePathRule(PreviewablePathRule rule);
    void setThumbnailSource(std::shared_ptr<ThumbnailSource> source);

    // The rounded canvas the layout fills: the widget less 10 points left, right and below.
    QRectF canvasRect() const;
    // The node under a widget position; none over empty space and outside the canvas.
    std::optional<std::string> nodeIDAt(QPointF widgetPos) const;
    // The drawn tiles (layout coordinates: add canvasRect().topLeft()).
    const std::vector<TileScene::Tile>& tiles() const noexcept { return m_tiles; }
    const NestedTreemapLayout::Result* layout() const noexcept { return m_memo.current(); }
    std::size_t layoutComputations() const noexcept { return m_memo.computations(); }
    // How often the tile scene was built.
    std::size_t sceneBuilds() const noexcept { return m_sceneBuilds; }
    // How often the cached frame was painted whole, and how often only the tiles that changed in it
    // (a hover, a fade of a few tiles) were painted again. Any other repaint copies it unchanged.
    std::size_t layerPaints() const noexcept { return m_layerPaints; }
    std::size_t layerPatches() const noexcept { return m_layerPatches; }
    // For tests: the size of the layer kept for the next map (0 when none is kept).
    static qsizetype spareLayerBytes();
    bool isAnimating() const noexcept { return m_frameTimer.isActive(); }
    // The area the last change asked to repaint (widget coordinates): for a hover only its tiles.
    QRect changedArea() const noexcept { return m_dirty; }
    TreemapSizeMode sizeMode() const noexcept { return m_inputs.sizeMode; }
    // How one tile shows in a frame: while it fades or moves, between two scenes.
    struct Visual {
        double opacity = 1;
        double washAlpha = 0;
        QColor washColor;
        QRectF rect;
    };

    // The accessibility element of a tile, made on first request and kept while the tile is drawn.
    QAccessibleInterface* accessibleTile(const std::string& id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    const NestedTreemapLayout::Result& currentLayout();
    // A rebuild for a new hover keeps the cached frame: only the tiles whose look changed are repainted.
    void rebuild(bool hoverOnly = false);
    // The hover's change alone: the old and the new hovered tile built again. False when more changed.
    bool restyleHover();
    TileScene::Inputs sceneInputs() const;
    std::vector<Visual> shownVisuals() const;
    // Canvas and tiles as shown; with a region, only what lies in it (the clip keeps the rest).
    void paintCanvas(QPainter& painter, const std::vector<Visual>& shown, const std::optional<QRectF>& region);
    // The same with a tile painter and insides of the caller's own: bands of the layer are painted so at once.
    void paintCanvas(QPainter& painter, const std::vector<Visual>& shown, const std::optional<QRectF>& region,
                     TileScenePainter& tilePainter, std::vector<std::optional<QRgb>>& insides);
    void updateLayer(const std::vector<Visual>& shown, QSize pixels, double ratio);
    void pointerAt(std::optional<std::string> id);
    void commitClick(const std::string& id);
    bool animationsEnabled() const;
    void startFrames();
    void onFrame();
    Visual targetOf(const TileScene::Tile& tile) const;
    Visual shownOf(const TileScene::Tile& tile) const;
    void dropStaleAccessibleTiles();
    void watchThumbnails();
    void thumbnailArrived(const std::string& path);

    RendererInputs m_inputs;
    MemoBox<NestedTreemapLayout::Result> m_memo;
    std::vector<TileScene::Tile> m_tiles;
    std::vector<std::size_t> m_paintOrder;      // tile indices by depth, stable
    std::vector<std::optional<QRgb>> m_insides; // per tile, the colour of its inside as last painted
    std::shared_ptr<ThumbnailSource> m_thumbnails;
    QMetaObject::Connection m_thumbnailArrivals;
    std::vector<std::size_t> m_arrivedTiles; // tiles whose thumbnail came since the frame was painted
    PreviewablePathRule m_previewablePath;
    ContextMenuHandler m_contextMenu;
    TileScenePainter m_painter;
    std::size_t m_sceneBuilds = 0;
    // The last frame at the device's pixel ratio, and each tile (by index) as it shows there.
    QImage m_layer;
    std::vector<Visual> m_layerVisuals;
    bool m_layerCurrent = false; // false once anything but the hover changed the scene
    // True once the scene was built since the frame last took its visuals: without it and without an
    // animation the frame is current and a repaint only copies it.
    bool m_sceneChanged = true;
    std::size_t m_layerPaints = 0;
    std::size_t m_layerPatches = 0;
    std::optional<std::string> m_sceneHover; // the hover the scene was built with
    QRect m_dirty; // what the last change (and its animation) repaints: a hover's tiles, else everything

    ColorScheme m_sceneScheme = ColorScheme::light;
    std::optional<std::string> m_shownZoomRoot;
    std::optional<std::string> m_pointerID; // the hover this view wrote
    ClickDisambiguator m_clicks;

    // Fades (dimming, hover) and the zoom's movement: where each tile started, by node identifier.
    std::unordered_map<std::string, Visual> m_shown;
    std::unordered_map<std::string, Visual> m_from;
    AnimationStopwatch m_fadeClock;
    AnimationStopwatch m_moveClock;
    bool m_fading = false;
    bool m_moving = false;
    QTimer m_frameTimer;
    mutable std::unordered_map<std::string, unsigned> m_accessibleTiles;
};

// The renderer factory of the nested and flat treemaps: media tiles get the name overlay
// (previewablePath under the user's home), no thumbnail source yet.
std::unique_ptr<TreemapRenderer> makeNestedTreemapRenderer(NodeInteraction& interaction, QWidget* parent);
// The same with a path rule and a thumbnail source plugged in.
RendererFactory nestedTreemapRendererFactory(PreviewablePathRule previewablePath,
                                             std::shared_ptr<ThumbnailSource> thumbnails);

} // namespace quorvane::app
