#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "app/features/shared/label_fit.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// The force-graph view's layout: the zoom root's largest children as bubbles around a pinned hub,
// each folder or package with up to four satellites of its own largest children, placed by a short
// deterministic simulation (no random source: equal inputs give bit-identical positions) and then
// enlarged to fill the view.
class ForceGraphLayout {
public:
    static constexpr double kMinSide = 80; // strictly more is needed in both directions
    static constexpr std::size_t kMaxChildren = 30;
    static constexpr std::size_t kMaxSatellites = 4;
    static constexpr int kSteps = 220;
    static constexpr double kHubRadius = 7;
    static constexpr double kHitSlop = 3;
    static constexpr double kEdgeMargin = 4;
    static constexpr double kMaxEnlargement = 3;

    struct Body {
        std::optional<std::size_t> node; // position in the node list; none for the hub
        double radius = 0;
        QPointF position;
        std::optional<std::size_t> parent; // index of the parent body; none for the hub
        bool pinned = false;
    };

    // Empty unless size exceeds 80 in both directions and the zoom root (none: the top level,
    // parent "root") has children other than free space.
    static ForceGraphLayout build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                  const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode, QSizeF size,
                                  const ChildIndex* index = nullptr);
    // The bodies before the simulation: the hub, each child on its ring, its satellites outside.
    static std::vector<Body> seeded(const std::vector<ScanNode>& nodes, const std::optional<std::string>& zoomRootID,
                                    TreemapSizeMode sizeMode, QSizeF size, const ChildIndex* index = nullptr);
    // The 220 steps. The overlap pass skips a pair whose distance along one axis already reaches
    // the pair's reach (the pair cannot overlap), which leaves every sum as the plain loop makes it.
    static void simulate(std::vector<Body>& bodies, QSizeF size);
    // The same steps testing every pair: the reference the skipping pass must equal bit for bit.
    static void simulateEveryPair(std::vector<Body>& bodies, QSizeF size);
    // Scaled about the bounding box's centre into the view's centre, at most 3 times, never shrunk;
    // left alone when it already fills the view (a factor of 1.01 or less).
    static std::vector<Body> fitted(std::vector<Body> bodies, QSizeF size);
    // The index of the smallest body with a node whose centre lies within its radius + 3 of the
    // point, the earliest of equal radii; the hub is never hit.
    static std::optional<std::size_t> hitTest(QPointF point, const std::vector<Body>& bodies);

    static constexpr double kLabelMinRadius = 26;
    static constexpr double kLabelBandHeight = 14;

    // The names across the middle of the bodies larger than 26, each cut at its end to the band's
    // chord; its owner is the body's index. Bodies touch and overlap a little, so a band that would
    // reach into another body (the hub included) is shortened on both sides until it is clear, and
    // a name that no longer fits, or would overlap an earlier one, is left out; larger bodies are
    // labelled first. Colours are left to the painter, which knows the fills.
    std::vector<PlacedLabel> placeLabels(TreemapLabelMode labelMode) const;

    const std::vector<Body>& bodies() const noexcept { return m_bodies; }
    const ScanNode& node(const Body& body) const noexcept { return (*m_nodes)[*body.node]; }
    std::optional<std::string> hitID(QPointF point) const;
    QSizeF size() const noexcept { return m_size; }

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes = std::make_shared<const std::vector<ScanNode>>();
    std::vector<Body> m_bodies;
    QSizeF m_size;
};

} // namespace quorvane::app
