#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "app/features/shared/label_fit.h"
#include "engine/model/file_category.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The Sankey view's model: a column of the zoom root's largest folders, a column of the file
// categories their bytes fall into, and one ribbon per folder and category sharing bytes. Bars and
// ribbons carry their category, not a colour: the palette is applied when painting, so a palette
// change needs no rebuild.
class SankeyModel {
public:
    static constexpr std::size_t kMaxFolders = 9;
    static constexpr double kMinWidth = 320;  // strictly more is needed
    static constexpr double kMinHeight = 200; // strictly more is needed
    static constexpr double kMargin = 12;
    static constexpr double kBarBoxWidth = 170;
    static constexpr double kBarGap = 10;
    static constexpr double kMinBarHeight = 6;
    static constexpr double kMinRibbonEnd = 2;
    static constexpr double kControlShare = 0.45;
    static constexpr double kHitSlop = 2;
    static constexpr double kLabelBoxHeight = 28;
    static constexpr double kFolderLabelEndGap = 20;  // from the box's right edge
    static constexpr double kCategoryLabelStart = 34; // from the box's left edge
    static constexpr double kLabelCanvasMargin = 2;
    static constexpr std::string_view kCategoryIDPrefix = "category-";

    struct FlowNode {
        std::string id; // the folder's identifier, or "category-" + the category's raw value
        std::string title;
        std::int64_t bytes = 0;
        QRectF rect;                                 // the bar's box, 170 wide
        FileCategory category = FileCategory::other; // the folder's own, or the bar's
        bool isFolder = false;                       // in the left column, the own-files bar too
        bool ownFiles = false;                       // the zoom root's own files: nothing to zoom into
        std::optional<std::string_view> symbol;      // category bars only
        bool unlisted = false;                       // the bar of bytes of no known category
    };
    struct Ribbon {
        std::string folderID;
        FileCategory category = FileCategory::other;
        bool unlisted = false; // into the bar of bytes of no known category
        QPainterPath path;
        // The ends: on the folder bar's right edge and on the category bar's left edge.
        double sourceTop = 0;
        double sourceHeight = 0;
        double targetTop = 0;
        double targetHeight = 0;
    };

    // The part of the model that does not depend on the canvas size: the zoom root's largest folders
    // (among them, by size, the files directly in it as one entry, ZoomScope::ownFiles; a roll-up
    // by its parts) and the bytes each sends into each category (largest first, equal bytes in
    // category order), what its size holds beyond them going to the unlisted bytes, and the
    // categories' totals the same way. A resize places these again without walking the nodes.
    // Bytes of one category, or (unlisted) of none the scan knew: UnlistedBytes, after the
    // categories among equal bytes.
    struct Flow {
        FileCategory category = FileCategory::other;
        std::int64_t bytes = 0;
        bool unlisted = false;
    };
    struct FolderFlows {
        std::string id;
        std::string title;
        FileCategory category = FileCategory::other;
        std::int64_t bytes = 0; // the sum of its flows
        std::vector<Flow> flows;
        bool ownFiles = false; // see FlowNode
    };
    struct Flows {
        std::vector<FolderFlows> folders;
        std::vector<Flow> categories;
        std::int64_t total = 0;
    };
    static Flows flows(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                       TreemapSizeMode sizeMode, const ChildIndex* index = nullptr);
    // The bars and ribbons of those flows on a canvas of that size; empty unless it is wider than
    // 320 and higher than 200 and there is a folder. Each column stays inside the margins: its bars,
    // at least 6 high, share the height left by the gaps (which shrink where even the least bars
    // would not fit).
    static SankeyModel place(const Flows& flows, QSizeF size);
    // An empty model unless size is wider than 320 and higher than 200 and the zoom root (none is
    // the top level, parent "root") has a folder, package or file child.
    static SankeyModel build(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                             TreemapSizeMode sizeMode, QSizeF size);
    // The identifier of the first node whose rectangle, grown by 2 on every side, holds the point.
    static std::optional<std::string> hitTest(QPointF point, std::span<const FlowNode> nodes);
    // "category-" + the category's raw value, or "category-unlisted".
    static std::string categoryID(FileCategory category, bool unlisted = false);

    // The labels beside the bars, owned by their node's position: the title over the byte text,
    // centred on the bar's middle (a folder's ending 8 before its bar, a category's starting after its
    // symbol), moved inside the canvas where they would leave it. Two lines only where the next bars
    // of the column keep room for a line each; else, and where it would lie over an earlier (larger)
    // label, "title · size" on one line where it fits whole, then the size alone, else none.
    // Colourless: they lie on the canvas.
    std::vector<PlacedLabel> placeLabels(QSizeF size, const QFont& font, const NumberLocale& locale) const;

    const std::vector<FlowNode>& nodes() const noexcept { return m_nodes; }
    const std::vector<Ribbon>& ribbons() const noexcept { return m_ribbons; }
    bool empty() const noexcept { return m_nodes.empty(); }
    // The first node with the identifier, if any.
    const FlowNode* node(std::string_view id) const noexcept;

private:
    std::vector<FlowNode> m_nodes;
    std::vector<Ribbon> m_ribbons;
};

} // namespace quorvane::app
