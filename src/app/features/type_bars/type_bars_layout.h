#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// A folder's size in the type-bars view: logical bytes under the logical size mode (but allocated
// bytes for free space), else allocated bytes.
std::int64_t typeBarsValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept;

// The rows of the type-bars view: the largest folders and packages under the zoom root ("root" for
// the top level), each with its bytes per file category, and among them, by size, one row of the
// files lying directly in the level's folder.
struct TypeBarRows {
    static constexpr std::size_t kMaxRows = 12;

    struct Segment {
        FileCategory category = FileCategory::other;
        std::int64_t bytes = 0;
        bool unlisted = false; // bytes of no known category (UnlistedBytes)
        bool operator==(const Segment&) const = default;
    };
    struct Row {
        std::size_t folder = 0;      // position in the node list; none of the own-files row
        bool ownFiles = false;       // the row of the files directly in the level's folder
        std::int64_t totalBytes = 0; // the folder's own size, not the walked sum
        // Every category above zero, largest first, ties in category order, the unlisted bytes after
        // the categories: a roll-up's parts, and what the row's size holds beyond its walked bytes.
        std::vector<Segment> segments;
    };

    std::shared_ptr<const std::vector<ScanNode>> nodes = std::make_shared<const std::vector<ScanNode>>();
    std::vector<Row> rows;

    // Only of a folder's row.
    const ScanNode& folder(const Row& row) const noexcept { return (*nodes)[row.folder]; }
    // What hover and selection name the row by: the folder's identifier, or ZoomScope::kOwnFilesID.
    std::string_view id(const Row& row) const noexcept;

    static TypeBarRows build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                             const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                             const ChildIndex* index = nullptr);
};

// What a row's segment says when pointed at: "title · bytes", a roll-up's piece by its own files
// ("58 kleinere Audio-Dateien · 2,5 MB"), not by the whole roll-up's count.
std::string typeBarsSegmentText(const TypeBarRows& rows, std::size_t row, const TypeBarRows::Segment& segment,
                                const NumberLocale& locale);

// Where the legend, the rows and their parts lie in a canvas of W × H.
class TypeBarsLayout {
public:
    static constexpr double kPaddingX = 14;
    static constexpr double kLegendPaddingY = 8;
    static constexpr double kLegendLineHeight = 12;
    static constexpr double kRowHeight = 34;
    static constexpr double kRowSpacing = 10;
    static constexpr double kItemSpacing = 10;
    static constexpr double kNameWidth = 190;
    static constexpr double kBytesWidth = 84;
    static constexpr double kBarHeight = 22;
    static constexpr double kBarRadius = 4;
    static constexpr double kMinBarArea = 60;

    struct Segment {
        FileCategory category = FileCategory::other;
        std::int64_t bytes = 0;
        QRectF rect;    // at least 1 point wide; may run past the bar's end
        QRectF hitRect; // the part within the bar (empty when cut off)
        bool unlisted = false;
    };
    struct Row {
        QRectF rect; // takes the pointer
        QRectF name; // icon and name
        QRectF bar;
        QRectF bytes;
        std::vector<Segment> segments;
    };

    static TypeBarsLayout build(const TypeBarRows& rows, QSizeF size);
    // W − 190 − 84 − 40, at least 60.
    static double barArea(double width) noexcept;

    QRectF legend;
    std::vector<Row> rows; // in the rows' order, also those below the canvas's end

    std::optional<std::size_t> rowAt(QPointF point) const noexcept;
    std::optional<std::pair<std::size_t, std::size_t>> segmentAt(QPointF point) const noexcept;
};

} // namespace quorvane::app
