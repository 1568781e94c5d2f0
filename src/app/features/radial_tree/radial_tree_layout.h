#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "app/features/shared/label_fit.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// The radial tree view's layout: up to three levels below the zoom root as a radial dendrogram
// around the (undrawn) root, every leaf on the outer circle at even angles, clockwise from straight
// up, each folder at the mean angle of its children on the first or second inner ring.
class RadialTreeLayout {
public:
    static constexpr double kMinSide = 120; // strictly more is needed in both directions
    static constexpr std::size_t kFirstLevelChildren = 24;
    static constexpr std::size_t kDeeperChildren = 6;
    static constexpr int kMaxDepth = 3;
    static constexpr int kLeafBudget = 110;
    static constexpr double kOuterInset = 46;
    static constexpr double kHitReach = 14; // strictly less
    static constexpr double kLabelMinRadius = 60;

    struct TreeNode {
        std::size_t node = 0; // position in the node list
        int depth = 1;
        double angle = 0; // radians, 0 to the right, clockwise on screen
        double radius = 0;
        double parentAngle = 0;
        double parentRadius = 0;
        std::optional<std::pair<double, double>> childAngleSpan; // none for a leaf
    };

    // Depth-first pre-order: each folder followed by its collected subtree. Empty unless the size
    // exceeds 120 in both directions and the zoom root (none: the top level, parent "root") has
    // collectable children.
    static RadialTreeLayout build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                  const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode, QSizeF size,
                                  const ChildIndex* index = nullptr);

    // A node's position around the centre.
    static QPointF position(const TreeNode& node, QPointF centre) noexcept;
    // The index of the node nearest the point closer than 14, the earliest of equal distances.
    static std::optional<std::size_t> hitTest(QPointF point, QPointF centre, const std::vector<TreeNode>& nodes);
    // The branch to a node: along the parent's ring the short way, then straight out; from the centre
    // at depth 1.
    static QPainterPath linkPath(const TreeNode& node, QPointF centre);

    // Where a leaf's label goes: a frame moved to the point 8 beyond the node and turned by its angle
    // (by a half turn more on the left half, so no label is upside down), the text box in that frame.
    struct Label {
        QPointF origin;
        double rotationDegrees = 0;
        QRectF box; // (0, −5, 100, 10), or (−100, −5, 100, 10) on the left half
        bool leftHalf = false;
    };
    // None for a node with children or a radius of 60 or less.
    static std::optional<Label> label(const TreeNode& node, QPointF centre) noexcept;

    // Labels keep this far inside the canvas.
    static constexpr double kLabelCanvasMargin = 2;
    // The leaf labels as drawn, owned by their position in nodes(): each along its ray from the frame
    // of label(), as long as the canvas leaves room for up to its 100 points, the name cut with "…"
    // to that length and measured in `font`; a label over one placed before it is left out.
    // Colourless.
    std::vector<PlacedLabel> placeLabels(const QFont& font) const;

    const std::vector<TreeNode>& nodes() const noexcept { return m_tree; }
    const ScanNode& node(const TreeNode& tree) const noexcept { return (*m_nodes)[tree.node]; }
    QPointF centre() const noexcept { return m_centre; }
    double outerRadius() const noexcept { return m_outerRadius; }
    std::optional<std::string> hitID(QPointF point) const;

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes = std::make_shared<const std::vector<ScanNode>>();
    std::vector<TreeNode> m_tree;
    QPointF m_centre;
    QSizeF m_size;
    double m_outerRadius = 0;
};

} // namespace quorvane::app
