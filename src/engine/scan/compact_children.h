#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// No bound on the number of nodes a compaction makes.
inline constexpr std::size_t kUnboundedNodes = static_cast<std::size_t>(-1);

// What a parent holds in truth, where its children in a node list may not be all of it (the walk
// keeps a bounded number of files and folders): the sums of everything below it, by category too,
// and the number of items directly in it.
struct ParentTotals {
    std::int64_t directItems = 0;
    std::int64_t fileCount = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    CategoryBytes categories;
};

// Caps every parent's children at `limit` (at least 1): each group, largest allocated size first
// (equal sizes by NFC name), keeps limit − 1 nodes and folds the rest into one roll-up node
// "aggregate-" + stableID(parent identifier). A group within the limit stays whole. Groups keep the
// order in which their parents first appear; the children of a folded folder stay in the list.
// With `totals` (by parent identifier, "root" for the top level; a folder node's entry also gives
// its categories), what a parent holds beyond its children in the list joins its roll-up as well,
// made for it where no child was folded, so that the children shown add up to the parent; a folder
// node that shows no child of its own gets no roll-up but carries its categories itself. A roll-up
// carries its sizes by category as far as they are known. Beyond `maximumNodes` nodes, the smallest
// files and childless folders beside roll-ups are folded into them as well (see planCompaction).
std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale,
                                      const std::unordered_map<std::string, ParentTotals>& totals = {},
                                      std::size_t maximumNodes = kUnboundedNodes);

// What the compaction needs of one node, so that it can be planned before any node is built.
struct CompactionItem {
    std::size_t group = 0; // dense, numbered in the order the groups' parents first appear
    std::int64_t allocatedBytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t fileCount = 0;
    std::string_view name;
};

// What a group's parent holds beyond its items: it joins the group's roll-up node whatever the
// limit, when it holds any file or byte.
struct CompactionRemainder {
    std::int64_t items = 0;
    std::int64_t files = 0, logicalBytes = 0, allocatedBytes = 0;
    // The parent's totals are known (remainderBeyond made it): a shown parent none of whose items
    // is shown carries its sizes itself, and no roll-up stands alone below it.
    bool known = false;
    bool holdsAnything() const noexcept { return files > 0 || logicalBytes > 0 || allocatedBytes > 0; }
};
// The parent's totals less the sums of its listed children (`listed` of them), each held at 0.
CompactionRemainder remainderBeyond(const ParentTotals& parent, std::int64_t listed, std::int64_t listedFiles,
                                    std::int64_t listedLogicalBytes, std::int64_t listedAllocatedBytes);

// compactChildren's decision for items in node order: per group (by number) the items shown, in
// their order, and the sums of those folded into its roll-up node, with its remainder (by group
// number; none for a group past the end). `parentItems`, by group: the item that is the group's
// parent, none at the top level or where the list holds none; a group whose parent is folded (or
// lies in such a group) is shown by nothing and takes no remainder, and a group whose shown parent
// has known totals but which would show nothing but a roll-up shows nothing at all.
// Roll-ups that stand for a remainder take places of their own: when they bring the plan above
// `maximumNodes`, the smallest items that show nothing below them (files, folders without shown
// children), in groups that have a roll-up, are folded into it, smallest first, until it fits.
struct CompactionPlan {
    struct Group {
        std::vector<std::size_t> shown;
        std::int64_t folded = 0; // items and unlisted items in the roll-up; 0: no roll-up node
        std::int64_t files = 0, logicalBytes = 0, allocatedBytes = 0;
        bool holdsRemainder = false; // the roll-up holds what the parent holds beyond its items
        bool parentShown = true;     // the parent is the top level or shown in a group so shown
    };
    std::vector<Group> groups;
    std::size_t nodeCount = 0; // shown items and roll-up nodes
};
CompactionPlan planCompaction(const std::vector<CompactionItem>& items, std::size_t groupCount, std::int64_t limit,
                              std::span<const CompactionRemainder> remainders = {},
                              std::span<const std::optional<std::size_t>> parentItems = {},
                              std::size_t maximumNodes = kUnboundedNodes);

// The sums of each group's listed items: their number, files and bytes (`known` unset).
std::vector<CompactionRemainder> listedSums(const std::vector<CompactionItem>& items, std::size_t groupCount);

// By item (of `itemCount`): true for a group's parent item whose group shows any node, a child or
// its roll-up.
std::vector<bool> showingChildren(const CompactionPlan& plan, std::span<const std::optional<std::size_t>> parentItems,
                                  std::size_t itemCount);

// The roll-up node of a group whose parent identifier is `parentID`, with its sizes by category.
ScanNode rollUpNode(const std::string& parentID, std::string volumeID, const CompactionPlan::Group& group,
                    const NumberLocale& locale, std::vector<CategorySize> categorySizes = {});

} // namespace quorvane::NativeFileScanner
