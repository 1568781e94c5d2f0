#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>

#include "app/design/app_appearance.h"
#include "app/features/outline/outline_index.h"
#include "app/features/outline/outline_row.h"
#include "app/features/shared/click_disambiguator.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/treemap_renderer.h"

class QScrollBar;

namespace quorvane::app {

// The outline: the tree as an indented list, each level largest first, every folder expandable on
// its own. Virtualised: a frame paints only the rows that meet the viewport beside a scroll bar, so
// it costs the same for a thousand rows as for a million, and no widget exists per row. Writes
// hover, selection and zoom requests only; which folders are open is its own state.
class OutlineRenderer final : public TreemapRenderer {
public:
    // With a row limit: the first rows from the top, no scroll bar and no margin (the QA snapshot).
    OutlineRenderer(NodeInteraction& interaction, QWidget* parent,
                    std::optional<std::size_t> snapshotRowLimit = std::nullopt);
    ~OutlineRenderer() override;

    void setInputs(const RendererInputs& inputs) override;
    void hoverChanged() override;
    std::optional<ZoomScope::Missing> missingContent() override;

    // Expands or collapses a node.
    void toggle(const std::string& id);

    // The rounded canvas: the widget less 10 points left, right and below.
    QRectF canvasRect() const;
    // A row's rectangle in widget coordinates.
    QRectF rowRect(std::size_t row) const;
    // The row under a widget position; none outside the rows.
    std::optional<std::size_t> rowAt(QPointF widgetPos) const;
    // Where a row's parts lie, in widget coordinates.
    OutlineRow::Layout rowLayout(std::size_t row) const;
    // The rows a frame shows: all rows, or the first `snapshotRowLimit`.
    std::size_t shownRowCount() const noexcept;

    const OutlineRows& rows() const noexcept { return m_rows; }
    const OutlineIndex* index() const noexcept { return m_memo.current(); }
    const OutlineRows::Expanded& expandedIDs() const noexcept { return m_expanded; }
    bool didSeedExpansion() const noexcept { return m_seeded; }
    QScrollBar* scrollBar() const noexcept { return m_scrollBar; }
    std::size_t indexBuilds() const noexcept { return m_memo.computations(); }
    // How often the cached frame was painted; any other repaint copies it.
    std::size_t framePaints() const noexcept { return m_framePaints; }
    // How often the cached frame was shifted or patched for a scroll or a hover instead.
    std::size_t framePatches() const noexcept { return m_framePatches; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Fonts;
    // A text laid out once and its measured width.
    struct LaidOutText {
        QStaticText text;
        double width = 0;
    };
    // A row's measured texts and parts, kept per node while its key holds: a hover, a scroll or a
    // repaint of the window lays nothing out again.
    struct RowTexts {
        bool selected = false;
        double rowWidth = 0;
        std::int64_t bytes = 0;
        OutlineRow::Layout layout; // in row coordinates
        QStaticText name;          // elided to the layout
        LaidOutText counts;        // empty when the counts are hidden
        LaidOutText size;
        LaidOutText percent;
    };
    enum class TextFont { counts, size, percent };

    const OutlineIndex& currentIndex() const;
    // Expands the largest top-level node, once per renderer, before it is first drawn.
    void seedExpansion();
    double scrollOffset() const;
    double rowAreaWidth() const;
    void layOutScrollBar();
    void syncScrollBar();
    void invalidateFrame();
    // Onto a device that is not the cached frame's kind.
    void paintDirect(QPainter& painter, ColorScheme scheme);
    // Paints what lies in `area` of the cached frame (widget coordinates): the canvas, its rows and
    // cut corners, the rest transparent.
    void paintArea(QPainter& painter, const QRect& area, ColorScheme scheme);
    // Brings the cached frame up to a new scroll offset or hover by shifting and patching it; false
    // when it must be painted anew.
    bool updateFrame(double ratio, ColorScheme scheme);
    void blitFrame(QPainter& painter) const;
    std::vector<std::size_t> visibleRows() const;
    void paintRow(QPainter& painter, std::size_t row, ColorScheme scheme);
    const RowTexts& rowTexts(std::size_t row) const;
    // Texts that repeat from row to row (sizes, shares, counts) are laid out once for all of them.
    LaidOutText laidOut(TextFont font, const QString& text) const;
    void dropTexts() const;
    void pointerAt(std::optional<std::size_t> row);
    bool onChevron(QPointF widgetPos, std::size_t row) const;
    void commitClick(const std::string& id);

    RendererInputs m_inputs;
    std::optional<std::size_t> m_rowLimit;
    MemoBox<OutlineIndex> m_memo;
    std::size_t m_rowsBuiltFrom = 0; // the index build the rows were walked over
    OutlineRows m_rows;
    OutlineRows::Expanded m_expanded;
    bool m_seeded = false;
    QScrollBar* m_scrollBar = nullptr;
    std::unique_ptr<Fonts> m_fonts;
    mutable QHash<std::uint32_t, RowTexts> m_rowTexts;
    mutable QHash<QString, LaidOutText> m_texts[3];
    mutable double m_textRatio = 0; // the pixel ratio the texts are laid out for

    QPixmap m_frame;
    bool m_frameCurrent = false;
    ColorScheme m_frameScheme = ColorScheme::light;
    std::size_t m_framePaints = 0;
    std::size_t m_framePatches = 0;
    double m_frameScroll = 0;                // the scroll offset the frame shows
    std::optional<std::string> m_frameHover; // the hover the frame shows

    std::optional<std::string> m_pointerID; // the hover this view wrote last
    bool m_pressOnChevron = false;
    ClickDisambiguator m_clicks;
};

// The renderer factory of the interactive outline.
std::unique_ptr<TreemapRenderer> makeOutlineRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
