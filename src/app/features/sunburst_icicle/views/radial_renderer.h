#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>

#include "app/design/app_appearance.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/radial_draw_list.h"
#include "app/features/shared/views/treemap_renderer.h"
#include "app/features/sunburst_icicle/hierarchy_slicer.h"

namespace quorvane::app {

// What the sunburst and the icicle share: the memoised slice set, the rounded canvas inside a
// 10-point margin (none on top), the cached frame, hover and the click rules. A subclass gives the
// geometry: what lies under a point and what a frame draws.
class RadialRenderer : public TreemapRenderer {
public:
    RadialRenderer(NodeInteraction& interaction, QWidget* parent, std::int64_t maxDepth);
    ~RadialRenderer() override;

    void setInputs(const RendererInputs& inputs) override;
    void hoverChanged() override;
    std::optional<ZoomScope::Missing> missingContent() override;

    // The rounded canvas: the widget less 10 points left, right and below.
    QRectF canvasRect() const;
    const HierarchySliceSet* sliceSet() const noexcept { return m_memo.current(); }
    std::size_t sliceBuilds() const noexcept { return m_memo.computations(); }
    // How often the layer was drawn; a frame otherwise copies it with the selection and hover over it.
    std::size_t framePaints() const noexcept { return m_framePaints; }
    // The node under a widget position, else none.
    std::optional<std::string> nodeAt(QPointF widgetPos) const;
    // How often the hover alone was drawn over the frame kept without it.
    std::size_t hoverPaints() const noexcept { return m_hoverPaints; }
    // What the last hover change asked to repaint, in widget coordinates: the last hover's area and
    // the new one while the frame stays as drawn, else the whole widget.
    QRect changedArea() const noexcept { return m_changedArea; }
    // The frame's shapes and texts in canvas coordinates, the hover's with them.
    RadialDrawList currentDrawList() const;

protected:
    const HierarchySliceSet& currentSet() const;
    // With the hover and the selection, or as the layer kept without them is drawn.
    RadialStyle style(bool withMarks = true) const;
    virtual const HierarchySlice* hitInCanvas(QPointF canvasPos) const = 0;
    virtual RadialDrawList drawListFor(QSizeF canvas, const RadialStyle& style) const = 0;
    // A click here zooms out instead of selecting.
    virtual bool zoomsOutAt(QPointF) const { return false; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    const RendererInputs& inputs() const noexcept { return m_inputs; }

private:
    void invalidateFrame();
    // Into the cached frame the corners are cut out afterwards; directly onto a device they are clipped.
    // With an area (widget coordinates) only the hover's shape and texts are drawn there.
    void paintFrame(QPainter& painter, ColorScheme scheme, bool intoFrame, const RadialDrawList& list,
                    const std::optional<std::string>& hover, const std::optional<QRectF>& area = std::nullopt);
    // The hovered node's shape and texts as the hover shows them; empty when it looks as without hover.
    RadialDrawList hoverList(const RadialDrawList& list, const std::string& id, ColorScheme scheme) const;
    // The selected node's white outline.
    void paintSelection(QPainter& painter, const RadialDrawList& list, const std::string& id) const;
    // What the layer shows: the inputs, the scheme and the device size.
    std::string layerKey(ColorScheme scheme, QSize pixels, double ratio) const;
    // Where the hover changes pixels, in widget coordinates grown to whole device pixels; none when nowhere.
    std::optional<QRectF> hoverArea(const RadialDrawList& hover, double ratio) const;
    // The part of the widget the current hover change repaints (see changedArea).
    QRect hoverRepaintArea() const;

    std::int64_t m_maxDepth;
    RendererInputs m_inputs;
    MemoBox<HierarchySliceSet> m_memo;

    QPixmap m_layer;       // the slices and texts without hover and selection
    QPixmap m_hoverless;   // the layer with the selection
    QPixmap m_frame;       // as shown: with the hover too
    RadialDrawList m_list; // what m_layer shows
    std::string m_layerKey;
    bool m_frameCurrent = false;
    std::optional<std::string> m_shownSelection;
    std::optional<std::string> m_shownHover;
    std::optional<QRectF> m_shownArea;
    ColorScheme m_layerScheme = ColorScheme::light;
    QRect m_changedArea;
    std::size_t m_framePaints = 0;
    std::size_t m_hoverPaints = 0;

    ClickDisambiguator m_clicks;
    ClickDisambiguator m_centreClicks;
};

} // namespace quorvane::app
