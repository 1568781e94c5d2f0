#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// Caps every parent's children at `limit` (at least 1): each group, largest allocated size first
// (equal sizes by NFC name), keeps limit − 1 nodes and folds the rest into one roll-up node
// "aggregate-" + stableID(parent identifier). A group within the limit stays whole. Groups keep the
// order in which their parents first appear; the children of a folded folder stay in the list.
std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale);

// What the compaction needs of one node, so that it can be planned before any node is built.
struct CompactionItem {
    std::size_t group = 0; // dense, numbered in the order the groups' parents first appear
    std::int64_t allocatedBytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t fileCount = 0;
    std::string_view name;
};

// compactChildren's decision for items in node order: per group (by number) the items shown, in
// their order, and the sums of those folded into its roll-up node.
struct CompactionPlan {
    struct Group {
        std::vector<std::size_t> shown;
        std::int64_t folded = 0; // 0: no roll-up node
        std::int64_t files = 0, logicalBytes = 0, allocatedBytes = 0;
    };
    std::vector<Group> groups;
    std::size_t nodeCount = 0; // shown items and roll-up nodes
};
CompactionPlan planCompaction(const std::vector<CompactionItem>& items, std::size_t groupCount, std::int64_t limit);

// The roll-up node of a group whose parent identifier is `parentID`.
ScanNode rollUpNode(const std::string& parentID, std::string volumeID, const CompactionPlan::Group& group,
                    const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
