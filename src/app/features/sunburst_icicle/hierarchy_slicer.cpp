/*
 * Turns a flat node list into nested intervals of the unit range. Nodes are first grouped by
 * parent identifier, then a depth-first walk gives every kept child a share of its parent's
 * interval. The slice set runs this on a shared list and adds the zoom node, the deepest depth and
 * the top-level total in one pass; its identifier map waits for the first lookup. Indices and
 * string views point into that one list, so it must stay alive and unchanged while they are in
 * use.
 */
#include "app/features/sunburst_icicle/hierarchy_slicer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quorvane::app {

namespace {

// Means "no group yet" in the grouping loop. Node counts are cut to one below it, so no node index
// or group number can equal it.
constexpr std::uint32_t kSlicerNoGroup = std::numeric_limits<std::uint32_t>::max();

// The node list grouped by parent identifier, each group in list order, as one flat array.
struct SlicerGroups {
    // The keys are views of the nodes' own parent strings, so the groups are valid only as long as
    // the node list is.
    std::unordered_map<std::string_view, std::uint32_t> groupOfKey;
    std::vector<std::uint32_t> begin; // group g holds members[begin[g] .. begin[g + 1])
    std::vector<std::uint32_t> members;

    // An identifier that no node names as its parent gives an empty span, which is how the walk
    // recognises a leaf.
    std::span<const std::uint32_t> group(std::string_view key) const {
        const auto found = groupOfKey.find(key);
        if (found == groupOfKey.end()) return {};
        return {members.data() + begin[found->second], members.data() + begin[found->second + 1]};
    }
};

// A counting sort: one pass numbers the groups in order of first appearance and counts their
// members, a second puts each index in its place. Parents a, b, a give the sizes 2 and 1, begin 0,
// 2, 3 and members 0, 2, 1.
SlicerGroups slicerGroup(std::span<const ScanNode> nodes) {
    SlicerGroups groups;
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(nodes.size(), kSlicerNoGroup - 1));
    std::vector<std::uint32_t> groupOf(count);
    std::vector<std::uint32_t> sizes;
    groups.groupOfKey.reserve(count / 8 + 1);
    std::string_view lastKey;
    // The marker forces a lookup for the first node. lastKey starts out empty, so a first node
    // without a parent would otherwise match it and be counted in a group that does not exist.
    std::uint32_t lastGroup = kSlicerNoGroup;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view key = nodes[i].parentID ? std::string_view(*nodes[i].parentID) : std::string_view();
        // Siblings mostly follow each other in a scan's list: one comparison instead of a lookup.
        if (lastGroup == kSlicerNoGroup || key != lastKey) {
            const auto [it, added] = groups.groupOfKey.try_emplace(key, static_cast<std::uint32_t>(sizes.size()));
            if (added) sizes.push_back(0);
            lastKey = key;
            lastGroup = it->second;
        }
        groupOf[i] = lastGroup;
        ++sizes[lastGroup];
    }
    // One entry more than there are groups, so that the end of the last group can be read as
    // begin[g + 1] too.
    groups.begin.assign(sizes.size() + 1, 0);
    for (std::size_t g = 0; g < sizes.size(); ++g) groups.begin[g + 1] = groups.begin[g] + sizes[g];
    groups.members.resize(count);
    // The next free place of each group. It is a copy because begin must keep the starts; rising i
    // leaves each group in list order.
    std::vector<std::uint32_t> fill(groups.begin.begin(), groups.begin.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) groups.members[fill[groupOf[i]]++] = i;
    return groups;
}

// The state of one depth-first walk. It holds references to locals of slices(), so it must not
// outlive that call. `values` is indexed by node index, not by position in a group.
struct SlicerWalk {
    std::span<const ScanNode> nodes;
    const SlicerGroups& groups;
    const std::vector<std::int64_t>& values;
    std::int64_t maxDepth;
    std::vector<HierarchySlice>& out;

    // The divisor must be above zero; slices() and append() check that before they get here.
    static double spanOf(double span, std::int64_t value, double divisor) noexcept {
        return span * static_cast<double>(value) / divisor;
    }

    // The members of `group` with a value of at least 1 whose span reaches the minimum, largest
    // first; equal values keep list order. Siblings after the first pruned one are pruned too (they
    // are no larger) and only take room at the end, so they are not even sorted.
    std::vector<std::uint32_t> kept(std::span<const std::uint32_t> group, double span, double divisor) const {
        std::vector<std::uint32_t> list;
        for (const std::uint32_t i : group) {
            // With a span of 0.1 and a divisor of 1000, a value of 20 takes 0.002 and stays, while
            // 10 takes 0.001 and is dropped.
            if (values[i] >= 1 && spanOf(span, values[i], divisor) >= HierarchySlicer::kMinimumSpan) {
                list.push_back(i);
            }
        }
        std::stable_sort(list.begin(), list.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return values[a] > values[b]; });
        return list;
    }

    void append(std::uint32_t node, std::int64_t depth, double start, double span) {
        // Written as a negation so that a NaN span is refused as well.
        if (!(span >= HierarchySlicer::kMinimumSpan)) return;
        // Added before its children, which is what makes the result pre-order.
        out.push_back({node, depth, start, start + span});
        // Also what ends the recursion when parent links form a loop, since the walk keeps no
        // record of visited nodes.
        if (depth >= maxDepth) return;
        const auto children = groups.group(nodes[node].id);
        if (children.empty()) return;
        // Children that add up to more than their parent (sizes counted differently, links, a stale
        // parent) are spread by their own sum, so they never run into the next sibling's interval.
        double sum = 0;
        for (const std::uint32_t c : children) {
            if (values[c] >= 1) sum += static_cast<double>(values[c]);
        }
        // Children of 30 and 20 under a parent of 100 take 0.3 and 0.2 of its span and leave the
        // rest empty at the end. Children of 80 and 70 under the same parent are divided by 150
        // and fill it exactly.
        const double divisor = std::max(static_cast<double>(values[node]), sum);
        if (!(divisor > 0)) return;
        double cursor = start;
        for (const std::uint32_t c : kept(children, span, divisor)) {
            const double childSpan = spanOf(span, values[c], divisor);
            append(c, depth + 1, cursor, childSpan);
            cursor += childSpan;
        }
    }
};

// Addition overflows only when both operands have the same sign, so the sign of b tells which
// limit was passed.
std::int64_t slicerSaturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

std::vector<HierarchySlice> HierarchySlicer::slices(std::span<const ScanNode> nodes, std::string_view rootParentID,
                                                    std::int64_t maxDepth, const Value& value) {
    std::vector<HierarchySlice> out;
    if (maxDepth < 0 || nodes.empty()) return out;
    const SlicerGroups groups = slicerGroup(nodes);
    const auto top = groups.group(rootParentID);
    if (top.empty()) return out;
    // Computed up front because sorting and summing read the values repeatedly, and `value` may be
    // costly. The size is the grouped count, which can be smaller than the list.
    std::vector<std::int64_t> values(groups.members.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = value(nodes[i]);

    double sum = 0;
    for (const std::uint32_t i : top) {
        if (values[i] > 0) sum += static_cast<double>(values[i]);
    }
    // Without a positive value there is nothing to share, and the division below would be by zero.
    if (!(sum > 0)) return out;
    SlicerWalk walk{nodes, groups, values, maxDepth, out};
    double cursor = 0;
    // The top level is divided by its own sum, not by the root parent's value, so it spans the
    // whole range even when zoomed. Values 60, 30 and 10 start at 0, 0.6 and 0.9.
    for (const std::uint32_t i : walk.kept(top, 1, sum)) {
        const double share = SlicerWalk::spanOf(1, values[i], sum);
        walk.append(i, 0, cursor, share);
        cursor += share;
    }
    return out;
}

HierarchySliceSet HierarchySliceSet::build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                           const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                           std::int64_t maxDepth) {
    HierarchySliceSet set;
    // The accessors dereference m_nodes without a check, so a null list becomes an empty one.
    set.m_nodes = nodes ? std::move(nodes) : std::make_shared<const std::vector<ScanNode>>();
    set.m_sizeMode = sizeMode;
    const std::vector<ScanNode>& list = *set.m_nodes;
    // The slices are the children of the zoom root; the zoom root itself gets none and is kept as
    // m_zoomNode.
    set.m_slices = HierarchySlicer::slices(list, zoomRootID ? std::string_view(*zoomRootID) : "root", maxDepth,
                                           [sizeMode](const ScanNode& n) { return sliceValue(n, sizeMode); });
    for (const HierarchySlice& slice : set.m_slices) set.m_deepest = std::max(set.m_deepest, slice.depth);
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(list.size(), kSlicerNoGroup - 1));
    // The top level counted once per identifier, as the first node of an identifier stands for it.
    std::unordered_set<std::string_view> counted;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ScanNode& n = list[i];
        if (zoomRootID && !set.m_zoomNode && n.id == *zoomRootID) set.m_zoomNode = i;
        // Independent of the zoom: the total covers the "root" level even when the slices start
        // deeper. The parent test comes first, so deeper nodes never use up an identifier.
        if (n.parentID != "root" || !counted.insert(n.id).second) continue;
        if (n.kind != NodeKind::capacityFree) {
            set.m_topLevelTotal = slicerSaturatingAdd(set.m_topLevelTotal, sliceValue(n, sizeMode));
        }
    }
    return set;
}

std::string HierarchySliceSet::memoKey(std::int64_t revision, const std::optional<std::string>& zoomRootID,
                                       TreemapSizeMode sizeMode) {
    // Revision 7 without a zoom root gives "7||" followed by the size mode's raw value.
    return std::to_string(revision) + "|" + zoomRootID.value_or("") + "|" + std::string(rawValue(sizeMode));
}

std::int64_t HierarchySliceSet::sliceValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    return sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree ? node.sizes.logicalBytes
                                                                                       : node.sizes.allocatedBytes;
}

// The first call fills m_byID although the method is const, so first calls from several threads
// would need a lock. The keys are views into the list that m_nodes keeps alive, and try_emplace
// keeps the first node of a repeated identifier.
const ScanNode* HierarchySliceSet::find(std::string_view id) const {
    if (!m_byID) {
        m_byID.emplace();
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(m_nodes->size(), kSlicerNoGroup - 1));
        m_byID->reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) m_byID->try_emplace((*m_nodes)[i].id, i);
    }
    const auto found = m_byID->find(id);
    return found == m_byID->end() ? nullptr : &(*m_nodes)[found->second];
}

} // namespace quorvane::app
