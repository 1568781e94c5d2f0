#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/features/comparison/comparison_sheet_content.h"
#include "app/features/comparison/comparison_sheet_layout.h"
#include "app/features/comparison/local_node_interaction.h"
#include "app/features/shared/views/renderer_registry.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "engine/compare/path_comparison_result.h"

namespace quorvane::app {

struct SheetRequest;
class StorageTreemap;

// The two-scope comparison sheet, 1040 × 760: header, four key figures, the two scans as nested
// treemaps side by side and the largest exact overlaps. Read-only. Each map has its own hover and
// selection (LocalNodeInteraction); the window's hover model and selection are never touched.
class ComparisonSheet final : public SheetSurface {
    Q_OBJECT

public:
    // `renderers`: what draws the two maps.
    ComparisonSheet(const PathComparisonResult& comparison, const RendererRegistry& renderers,
                    std::function<void()> dismiss, QWidget* parent = nullptr);
    ~ComparisonSheet() override;

    const ComparisonSheetContent& content() const noexcept { return m_content; }
    const ComparisonSheetLayout& sheetLayout() const noexcept { return m_layout; }
    StorageTreemap* leftMap() const noexcept { return m_leftMap; }
    StorageTreemap* rightMap() const noexcept { return m_rightMap; }
    const LocalNodeInteraction& leftInteraction() const noexcept { return m_leftInteraction; }
    const LocalNodeInteraction& rightInteraction() const noexcept { return m_rightInteraction; }
    SheetCloseButton* closeButton() const noexcept { return m_close; }
    const std::array<PlanMetric*, 4>& tiles() const noexcept { return m_tiles; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    ComparisonSheetContent m_content;
    ComparisonSheetLayout m_layout;
    std::function<void()> m_dismiss;
    // Declared before the maps, which write through them.
    LocalNodeInteraction m_leftInteraction;
    LocalNodeInteraction m_rightInteraction;
    SheetCloseButton* m_close = nullptr;
    std::array<PlanMetric*, 4> m_tiles{};
    StorageTreemap* m_leftMap = nullptr;
    StorageTreemap* m_rightMap = nullptr;
};

// The sheet for SheetContent::comparison: the view model's comparison, or the empty sheet without one.
QWidget* makeComparisonSheet(const SheetRequest& request, const RendererRegistry& renderers);

} // namespace quorvane::app
