#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <QPixmap>

#include "app/design/app_appearance.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/treemap_renderer.h"

class QPainter;

namespace quorvane::app {

// Base of the views drawn on one rounded canvas (files by size, type clusters, type bars, …): the
// canvas frame and background, the pointer protocol (hover, click to toggle the selection, double
// click to zoom) and a cached frame. The window's backdrop repaints the window many times a
// second; those repaints copy the cached frame, which is drawn again only when the inputs, hover,
// selection, size or scheme changed or a subclass asks for it.
class AnalyticCanvasRenderer : public TreemapRenderer {
public:
    AnalyticCanvasRenderer(NodeInteraction& interaction, QWidget* parent);

    void setInputs(const RendererInputs& inputs) override;
    void hoverChanged() override;

    // The canvas: the widget less 10 points on the left, right and bottom, in widget coordinates.
    QRectF canvasRect() const;
    const RendererInputs& inputs() const noexcept { return m_inputs; }
    // How often the frame was drawn; any other repaint copies it.
    std::size_t framePaints() const noexcept { return m_framePaints; }

protected:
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
    // `ownsDevice`: the painter draws into the cached frame, whose corners may be cleared.
    void paintFrame(QPainter& painter, ColorScheme scheme, bool ownsDevice);
    void commitClick(const std::string& id);

    RendererInputs m_inputs;
    QPixmap m_frame;
    bool m_frameCurrent = false;
    ColorScheme m_frameScheme = ColorScheme::light;
    std::optional<std::string> m_frameHover;
    std::optional<std::string> m_frameSelection;
    std::size_t m_framePaints = 0;

    MemoBox<bool> m_levelHolds;
    std::optional<std::string> m_pointerID; // what the pointer was over at its last move
    bool m_leaveClearsOnlyOwn = false;
    ClickDisambiguator m_clicks;
};

} // namespace quorvane::app
