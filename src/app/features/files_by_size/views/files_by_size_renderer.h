#pragma once

#include <cstddef>
#include <memory>

#include "app/features/files_by_size/files_by_size_layout.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Alle Dateien": the largest files below the zoom root (of the whole node list at the top level), at
// most 900, as one flat squarified treemap, each tile one file.
class FilesBySizeRenderer final : public AnalyticCanvasRenderer {
public:
    FilesBySizeRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    // The band at the canvas's top that holds the coverage line.
    static constexpr double kCoverageBandHeight = 20;

    // The layout for the current inputs and canvas size (memoised).
    const FilesBySizeLayout& layout();
    // What part of the scope the tiles cover, as the band says it.
    std::optional<std::string> coverageText();
    // How often the files were chosen and sorted, and how often they were squarified.
    std::size_t selections() const noexcept { return m_selection.computations(); }
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;

private:
    // The files chosen and sorted for the current inputs (memoised).
    const FilesBySizeSelection& selection();

    MemoBox<FilesBySizeSelection> m_selection;
    MemoBox<FilesBySizeLayout> m_layout;
};

std::unique_ptr<TreemapRenderer> makeFilesBySizeRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
