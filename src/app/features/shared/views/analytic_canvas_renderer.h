#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <QPixmap>

#include "app/design/app_appearance.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/label_fit.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/treemap_renderer.h"

class QPainter;

namespace quorvane::app {

// Base of the views drawn on one rounded canvas (files by size, type clusters, type bars, …): the
// canvas frame and background, the pointer protocol (hover, click to toggle the selection, double
// click to zoom) and a cached frame. The window's backdrop repaints the window many times a
// second; those repaints copy the cached frame, which is drawn again only when the inputs,
// selection, size or scheme changed or a subclass asks for it. A view that names where a node's
// hover shows (hoverFootprint) keeps a frame without the hover and repaints only that area of the
// shown frame when the hover moves.
class AnalyticCanvasRenderer : public TreemapRenderer {
public:
    AnalyticCanvasRenderer(NodeInteraction& interaction, QWidget* parent);

    void setInputs(const RendererInputs& inputs) override;
    void hoverChanged() override;

    // The canvas: the widget less 10 points on the left, right and bottom, in widget coordinates.
    QRectF canvasRect() const;
    const RendererInputs& inputs() const noexcept { return m_inputs; }
    // How often the frame was drawn whole, and how often only a hover's area was drawn into it; any
    // other repaint copies it.
    std::size_t framePaints() const noexcept { return m_framePaints; }
    std::size_t framePatches() const noexcept { return m_framePatches; }
    // On by default: a hover with a known footprint is drawn over the frame kept without it. Off,
    // every hover draws the whole frame: the reference the patched frames are held to.
    void setPatchesHover(bool on);
    // What the last hover change asked to repaint, in widget coordinates: the last patched area and
    // the new one while the frame stays as drawn, else the whole widget.
    QRect changedArea() const noexcept { return m_changedArea; }

protected:
    // How far past a shape's edge its outline and antialiasing reach: a 2-point outline centred on
    // the edge and one pixel of smoothing.
    static constexpr double kStrokeReach = 2;
    // Whether a tile may show in the painted area: its outline reaches kStrokeReach past it; a label
    // drawn into a box inside it is clipped to that box.
    static bool reachesInto(const QRectF& tile, const QRectF& area) noexcept;
    // A placed label, unless an area is given that its glyphs do not reach. With `ownFont` it is
    // drawn with a font made here: a font drawn with on several threads at once must be each one's own.
    static void paintLabelIn(QPainter& painter, PlacedLabel label, const std::optional<QRectF>& area, bool ownFont);

    // Draws the content over the background, in canvas coordinates (origin at the canvas's top
    // left), clipped to the rounded canvas.
    virtual void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) = 0;
    // One tile: its opaque fill, the outline as it shows over that fill, the selected node's 2-point
    // white outline, and a label when one is given: wrapped in its box, cut with "…" where the box
    // ends, in the colour that reads on the fill.
    static void paintTile(QPainter& painter, const QRectF& tile, const QColor& fill, const QColor& outline,
                          double outlineWidth, bool selected, const QString* label = nullptr,
                          const QRectF& labelBox = {}, const QFont& labelFont = {});
    // The node under a point in canvas coordinates, none over empty space.
    virtual std::optional<std::string> hitAt(QPointF point) = 0;
    // What a double click on a hit node zooms into; none keeps the zoom.
    virtual std::optional<std::string> zoomTarget(const std::string& hitID) { return hitID; }
    // A tooltip for a point in canvas coordinates.
    virtual std::optional<std::string> toolTipAt(QPointF) { return std::nullopt; }
    // Whether the zoom root's level holds a child the view draws, computed once per revision and zoom root.
    bool levelHolds(ZoomScope::Drawn drawn);
    // Where the node's hover changes pixels, in canvas coordinates: empty when the node is not
    // drawn, none when the view cannot tell (its frame is then drawn whole for every hover).
    virtual std::optional<QRectF> hoverFootprint(const std::string&) { return std::nullopt; }
    // A view may draw its hover over the frame drawn without it (paintCanvas then sees no hover):
    // a patch then copies the last footprint back and draws only the hovered node's shape into the
    // new one, never the content under it again.
    virtual bool paintsHoverOver() const noexcept { return false; }
    // The hovered node drawn over the content, in canvas coordinates (only with paintsHoverOver).
    virtual void paintHover(QPainter&, QSizeF, ColorScheme, const std::string&) {}
    // Whether paintCanvas, drawing into the cached frame at a whole pixel ratio, covers the canvas
    // with opaque pixels everywhere but its four corner squares: the frame then fills the background
    // only in those squares instead of under everything the view copies over it.
    virtual bool paintsOpaqueCanvas() const noexcept { return false; }
    // The hover that paintCanvas draws: the frame kept without it may be drawing.
    const std::optional<std::string>& paintedHover() const noexcept { return m_paintedHover; }
    // While only an area of the frame is drawn, that area in canvas coordinates: what lies wholly
    // outside it may be skipped (the clip keeps it out anyway).
    const std::optional<QRectF>& paintedArea() const noexcept { return m_paintedArea; }

    // Row-like hover: leaving a node clears the hover only while it still names that node (another
    // view may have named another since). By default leaving clears any hover.
    void setLeavingClearsOnlyOwnHover(bool only) noexcept { m_leaveClearsOnlyOwn = only; }
    // The next repaint draws the frame again (an animation frame, a change only the subclass sees).
    void invalidateFrame();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<std::string> hitAtWidget(QPointF widgetPos);
    void pointerAt(std::optional<std::string> id);
    // `ownsDevice`: the painter draws into the cached frame, whose corners the caller cuts afterwards
    // (cutCorners). With an area (widget coordinates, whole device pixels) only that part is drawn;
    // `hoverOnly` draws only the hover of a view that paints it over the content.
    void paintFrame(QPainter& painter, ColorScheme scheme, bool ownsDevice,
                    const std::optional<QRectF>& area = std::nullopt, bool hoverOnly = false);
    // Brings the shown frame to the hover: the last hover's area back from the frame without hover,
    // the new one's drawn with it.
    void patchHover(const std::optional<std::string>& hover, const std::optional<QRectF>& area, ColorScheme scheme,
                    double ratio);
    void commitClick(const std::string& id);
    // Makes the cached frame transparent where a whole frame drawn next leaves pixels as they are:
    // around the canvas and in its corner squares. Everything else the background or the view
    // covers opaquely, so a frame of the same size need not be cleared whole.
    void clearFrameAroundCanvas(double ratio, bool whole);
    // The part of the widget a change of hover to `hover` repaints (see changedArea).
    QRect hoverRepaintArea(const std::optional<std::string>& hover);
    // The canvas's four corner squares (top left, top right, bottom left, bottom right), grown to
    // whole device pixels.
    std::array<QRectF, 4> cornerSquares(double ratio) const;
    // Copies the corner squares of the frame before they are cut.
    void keepUncutCorners(double ratio);
    // Clears what lies outside the rounded canvas in the corners, only within an area when one is given.
    void cutCorners(QPainter& painter, const std::optional<QRectF>& area, double ratio);

    RendererInputs m_inputs;
    QPixmap m_frame;     // as shown
    QPixmap m_hoverless; // the same without the hover, while the hover is patched in
    // The frame's corner squares as drawn before their corners were cut: a hover drawn over a corner
    // puts them back first, so no edge pixel is cut twice.
    std::array<QPixmap, 4> m_uncutCorners;
    bool m_frameCurrent = false;
    ColorScheme m_frameScheme = ColorScheme::light;
    std::optional<std::string> m_frameHover; // drawn whole into m_frame (none while patched)
    std::optional<std::string> m_frameSelection;
    std::optional<std::string> m_patchHover; // patched into m_frame, over m_patchArea
    std::optional<QRectF> m_patchArea;
    std::optional<std::string> m_paintedHover;
    std::optional<QRectF> m_paintedArea;
    QRect m_changedArea;
    std::size_t m_framePaints = 0;
    std::size_t m_framePatches = 0;
    bool m_patchesHover = true;

    MemoBox<bool> m_levelHolds;
    std::optional<std::string> m_pointerID; // what the pointer was over at its last move
    bool m_leaveClearsOnlyOwn = false;
    ClickDisambiguator m_clicks;
};

} // namespace quorvane::app
