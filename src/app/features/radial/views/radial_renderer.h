#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>

#include "app/design/app_appearance.h"
#include "app/features/radial/hierarchy_slicer.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/radial_draw_list.h"
#include "app/features/shared/views/treemap_renderer.h"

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
    std::size_t framePaints() const noexcept { return m_framePaints; }
    // The node under a widget position, else none.
    std::optional<std::string> nodeAt(QPointF widgetPos) const;
    // The frame's shapes and texts in canvas coordinates, as the next paint draws them.
    RadialDrawList currentDrawList() const;

protected:
    const HierarchySliceSet& currentSet() const;
    RadialStyle style() const;
    virtual const HierarchySlice* hitInCanvas(QPointF canvasPos) const = 0;
    virtual RadialDrawList drawListFor(QSizeF canvas) const = 0;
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
    void paintFrame(QPainter& painter, ColorScheme scheme, bool intoFrame);

    std::int64_t m_maxDepth;
    RendererInputs m_inputs;
    MemoBox<HierarchySliceSet> m_memo;

    QPixmap m_frame;
    bool m_frameCurrent = false;
    ColorScheme m_frameScheme = ColorScheme::light;
    std::size_t m_framePaints = 0;

    ClickDisambiguator m_clicks;
    ClickDisambiguator m_centreClicks;
};

} // namespace quorvane::app
