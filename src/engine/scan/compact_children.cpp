#include "engine/scan/compact_children.h"

#include <algorithm>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/support/saturating.h"
#include "engine/support/unicode.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

namespace {

// a − b of two counts that are never negative, held at 0.
std::int64_t beyond(std::int64_t a, std::int64_t b) noexcept { return b <= 0 ? a : a > b ? a - b : 0; }

// Joins what the parent holds beyond the group's items to its roll-up.
void joinRemainder(CompactionPlan::Group& group, const CompactionRemainder& remainder) {
    const bool holds = remainder.holdsAnything();
    // Something unlisted is at least one item, whatever the count says.
    group.folded = saturatingAdd(group.folded, holds ? std::max<std::int64_t>(remainder.items, 1) : remainder.items);
    group.files = saturatingAdd(group.files, remainder.files);
    group.logicalBytes = saturatingAdd(group.logicalBytes, remainder.logicalBytes);
    group.allocatedBytes = saturatingAdd(group.allocatedBytes, remainder.allocatedBytes);
    group.holdsRemainder = group.holdsRemainder || holds;
}

bool isFolderNode(const ScanNode& node) { return node.kind == NodeKind::directory || node.kind == NodeKind::package; }

std::size_t nodesIn(const CompactionPlan::Group& group) { return group.shown.size() + (group.folded > 0 ? 1 : 0); }

// A group whose parent is a shown item with known totals: with nothing of its own shown, that
// parent carries its sizes by category itself and no roll-up stands alone below it.
bool parentCarriesItself(std::size_t g, const CompactionPlan::Group& group,
                         std::span<const CompactionRemainder> remainders,
                         std::span<const std::optional<std::size_t>> parentItems) {
    return group.parentShown && g < parentItems.size() && parentItems[g] && g < remainders.size() &&
           remainders[g].known;
}

void clear(CompactionPlan::Group& group) {
    group.shown.clear();
    group.folded = 0;
    group.files = group.logicalBytes = group.allocatedBytes = 0;
    group.holdsRemainder = false;
}

// Folds the smallest shown items that stand alone in the list (files, and folders showing nothing
// below them) into the roll-ups beside them until the plan makes at most `maximumNodes` nodes.
// Folding into a roll-up saves a node; a folder left with nothing shown below it drops its roll-up
// too and stands alone itself. Only needed where roll-ups came on top of what the budgets kept.
void holdWithin(CompactionPlan& plan, const std::vector<CompactionItem>& items,
                const std::vector<std::string_view>& names, std::span<const CompactionRemainder> remainders,
                std::span<const std::optional<std::size_t>> parentItems, std::size_t maximumNodes) {
    if (plan.nodeCount <= maximumNodes) {
        return;
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> headed(items.size(), kNone); // the group whose parent an item is
    for (std::size_t g = 0; g < plan.groups.size() && g < parentItems.size(); ++g) {
        if (parentItems[g]) {
            headed[*parentItems[g]] = g;
        }
    }
    const auto standsAlone = [&](std::size_t i) { return headed[i] == kNone || nodesIn(plan.groups[headed[i]]) == 0; };
    // Smallest on top; equal sizes the last shown first, the reverse of the order a group shows.
    const auto below = [&](std::size_t a, std::size_t b) {
        if (items[a].allocatedBytes != items[b].allocatedBytes) {
            return items[a].allocatedBytes > items[b].allocatedBytes;
        }
        if (names[a] != names[b]) {
            return names[a] < names[b];
        }
        return a < b;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(below)> queue(below);
    for (const CompactionPlan::Group& group : plan.groups) {
        if (group.parentShown) {
            for (const std::size_t i : group.shown) {
                if (standsAlone(i)) {
                    queue.push(i);
                }
            }
        }
    }
    while (plan.nodeCount > maximumNodes && !queue.empty()) {
        const std::size_t i = queue.top();
        queue.pop();
        const std::size_t g = items[i].group;
        CompactionPlan::Group& group = plan.groups[g];
        const auto at = std::find(group.shown.begin(), group.shown.end(), i);
        if (at == group.shown.end()) {
            continue;
        }
        const bool empties = group.shown.size() == 1 && parentCarriesItself(g, group, remainders, parentItems);
        const std::size_t before = nodesIn(group);
        const std::size_t after = empties ? 0 : group.shown.size(); // the others and the roll-up
        if (after >= before) {
            continue; // a new roll-up would take the place the item frees
        }
        group.shown.erase(at);
        ++group.folded;
        group.files = saturatingAdd(group.files, items[i].fileCount);
        group.logicalBytes = saturatingAdd(group.logicalBytes, items[i].logicalBytes);
        group.allocatedBytes = saturatingAdd(group.allocatedBytes, items[i].allocatedBytes);
        if (empties) {
            clear(group);
            queue.push(*parentItems[g]); // its folder now stands alone
        }
        plan.nodeCount -= before - after;
    }
}

} // namespace

CompactionRemainder remainderBeyond(const ParentTotals& parent, std::int64_t listed, std::int64_t listedFiles,
                                    std::int64_t listedLogicalBytes, std::int64_t listedAllocatedBytes) {
    return CompactionRemainder{
        .items = beyond(parent.directItems, listed),
        .files = beyond(parent.fileCount, listedFiles),
        .logicalBytes = beyond(parent.logicalBytes, listedLogicalBytes),
        .allocatedBytes = beyond(parent.allocatedBytes, listedAllocatedBytes),
        .known = true,
    };
}

CompactionPlan planCompaction(const std::vector<CompactionItem>& items, std::size_t groupCount, std::int64_t limit,
                              std::span<const CompactionRemainder> remainders,
                              std::span<const std::optional<std::size_t>> parentItems, std::size_t maximumNodes) {
    const auto shown = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
    CompactionPlan plan;
    plan.groups.resize(groupCount);
    for (std::size_t i = 0; i < items.size(); ++i) {
        plan.groups[items[i].group].shown.push_back(i);
    }

    // NFC forms of the names, once per item, for the tie order; an ASCII name is its own.
    std::vector<std::string> composed(items.size());
    std::vector<std::string_view> names;
    names.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (unicode::isASCII(items[i].name)) {
            names.emplace_back(items[i].name);
        } else {
            composed[i] = unicode::nfc(items[i].name);
            names.emplace_back(composed[i]);
        }
    }

    const auto parentOf = [&](std::size_t g) -> std::optional<std::size_t> {
        return g < parentItems.size() ? parentItems[g] : std::nullopt;
    };
    std::vector<bool> itemShown(items.size(), false);
    enum : unsigned char { unplanned, pending, planned };
    std::vector<unsigned char> state(groupCount, unplanned);
    const auto planGroup = [&](std::size_t g) {
        CompactionPlan::Group& group = plan.groups[g];
        if (const auto parent = parentOf(g)) {
            const std::size_t above = items[*parent].group;
            group.parentShown = state[above] == planned && plan.groups[above].parentShown && itemShown[*parent];
        }
        std::vector<std::size_t>& members = group.shown;
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            if (items[a].allocatedBytes != items[b].allocatedBytes) {
                return items[a].allocatedBytes > items[b].allocatedBytes;
            }
            return names[a] < names[b];
        });
        // A folded folder's children stay in the list where nothing shows them: no remainder of theirs.
        const CompactionRemainder* remainder = g < remainders.size() && group.parentShown ? &remainders[g] : nullptr;
        // A remainder takes the roll-up's place among the shown children, as a fold does.
        if (members.size() > shown || (remainder && remainder->holdsAnything())) {
            const std::size_t kept = std::min(members.size(), shown - 1);
            for (std::size_t k = kept; k < members.size(); ++k) {
                const CompactionItem& item = items[members[k]];
                group.files = saturatingAdd(group.files, item.fileCount);
                group.logicalBytes = saturatingAdd(group.logicalBytes, item.logicalBytes);
                group.allocatedBytes = saturatingAdd(group.allocatedBytes, item.allocatedBytes);
            }
            group.folded = static_cast<std::int64_t>(members.size() - kept);
            members.resize(kept);
            if (remainder) {
                joinRemainder(group, *remainder);
            }
        }
        if (members.empty() && parentCarriesItself(g, group, remainders, parentItems)) {
            clear(group);
        }
        for (const std::size_t i : members) {
            itemShown[i] = true;
        }
        plan.nodeCount += members.size() + (group.folded > 0 ? 1 : 0);
        state[g] = planned;
    };
    // A group after the group that holds its parent, so that whether the parent is shown is known.
    std::vector<std::size_t> chain;
    for (std::size_t first = 0; first < groupCount; ++first) {
        chain.clear();
        for (std::optional<std::size_t> g = first; g && state[*g] == unplanned;) {
            state[*g] = pending; // a parent cycle stops here, its parent not shown
            chain.push_back(*g);
            const auto parent = parentOf(*g);
            g = parent ? std::optional(items[*parent].group) : std::nullopt;
        }
        for (auto g = chain.rbegin(); g != chain.rend(); ++g) {
            planGroup(*g);
        }
    }
    holdWithin(plan, items, names, remainders, parentItems, maximumNodes);
    return plan;
}

ScanNode rollUpNode(const std::string& parentID, std::string volumeID, const CompactionPlan::Group& group,
                    const NumberLocale& locale, std::vector<CategorySize> categorySizes) {
    return ScanNode{
        .id = std::string(kRollUpIDPrefix) + stableID(parentID),
        .parentID = parentID,
        .volumeID = std::move(volumeID),
        .name = group.folded == 1 ? std::string("1 kleineres Element")
                                  : locale.integer(group.folded, true) + " kleinere Elemente",
        .pathHint = {}, // it stands for no one path; the application says what it is
        .kind = NodeKind::rollUp,
        .category = FileCategory::other,
        .fileCount = group.files,
        .modifiedAt = std::nullopt,
        .sizes = NodeSizes{group.logicalBytes, group.allocatedBytes, 0, 0},
        .risk = CleanupRisk::review,
        .duplicate = std::nullopt,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
        .categorySizes = std::move(categorySizes),
    };
}

std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale,
                                      const std::unordered_map<std::string, ParentTotals>& totals,
                                      std::size_t maximumNodes) {
    // Groups in the order their parents first appear.
    static const std::string rootParent = "root";
    std::vector<std::string> parents; // copies: the nodes move out below
    std::unordered_map<std::string_view, std::size_t> groupIndex;
    groupIndex.reserve(nodes.size());
    std::vector<CompactionItem> items;
    items.reserve(nodes.size());
    for (const ScanNode& node : nodes) {
        const std::string& parent = node.parentID ? *node.parentID : rootParent;
        const auto [it, inserted] = groupIndex.try_emplace(parent, parents.size());
        if (inserted) {
            parents.push_back(parent);
        }
        items.push_back(
            CompactionItem{it->second, node.sizes.allocatedBytes, node.sizes.logicalBytes, node.fileCount, node.name});
    }
    // The top level holds what none of its listed children shows, even with none listed.
    if (!groupIndex.contains(rootParent) && totals.contains(rootParent)) {
        groupIndex.emplace(rootParent, parents.size());
        parents.push_back(rootParent);
    }

    // What each parent holds beyond its listed children.
    std::vector<const ParentTotals*> groupTotals(parents.size(), nullptr);
    std::vector<CompactionRemainder> remainders;
    if (!totals.empty()) {
        std::vector<CompactionRemainder> listed(parents.size());
        for (const CompactionItem& item : items) {
            CompactionRemainder& sums = listed[item.group];
            ++sums.items;
            sums.files = saturatingAdd(sums.files, item.fileCount);
            sums.logicalBytes = saturatingAdd(sums.logicalBytes, item.logicalBytes);
            sums.allocatedBytes = saturatingAdd(sums.allocatedBytes, item.allocatedBytes);
        }
        remainders.resize(parents.size());
        for (std::size_t g = 0; g < parents.size(); ++g) {
            if (const auto it = totals.find(parents[g]); it != totals.end()) {
                groupTotals[g] = &it->second;
                const CompactionRemainder& sums = listed[g];
                remainders[g] =
                    remainderBeyond(it->second, sums.items, sums.files, sums.logicalBytes, sums.allocatedBytes);
            }
        }
    }
    // Each group's parent node (its first), so that a folded folder's children take no remainder.
    std::vector<std::optional<std::size_t>> parentItems;
    if (!totals.empty()) {
        std::unordered_map<std::string_view, std::size_t> firstOfID;
        firstOfID.reserve(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            firstOfID.try_emplace(nodes[i].id, i);
        }
        parentItems.resize(parents.size());
        for (std::size_t g = 0; g < parents.size(); ++g) {
            if (const auto it = firstOfID.find(parents[g]); it != firstOfID.end()) {
                parentItems[g] = it->second;
            }
        }
    }
    CompactionPlan plan = planCompaction(items, parents.size(), limit, remainders, parentItems, maximumNodes);
    std::vector<std::string> parentVolumes(parents.size());

    // The categories a node's sizes fall into, added to `into`; false when some are not known.
    const auto categoriesOf = [&](const ScanNode& node, CategoryBytes& into) {
        if (node.kind == NodeKind::file || node.kind == NodeKind::symlink) {
            into.add(node.category, node.sizes.logicalBytes, node.sizes.allocatedBytes, node.fileCount);
            return true;
        }
        if (isRollUpNode(node)) {
            CompactionRemainder known;
            for (const CategorySize& part : node.categorySizes) {
                into.add(part.category, part.logicalBytes, part.allocatedBytes, part.fileCount);
                known.logicalBytes = saturatingAdd(known.logicalBytes, part.logicalBytes);
                known.allocatedBytes = saturatingAdd(known.allocatedBytes, part.allocatedBytes);
            }
            return known.logicalBytes == node.sizes.logicalBytes && known.allocatedBytes == node.sizes.allocatedBytes;
        }
        if (const auto it = totals.find(node.id); it != totals.end()) {
            into.add(it->second.categories);
            return true;
        }
        return false;
    };
    std::vector<bool> isShown(nodes.size(), false);
    for (const CompactionPlan::Group& group : plan.groups) {
        for (const std::size_t i : group.shown) {
            isShown[i] = true;
        }
    }
    // A roll-up's categories: the parent's less its shown children's when all are known, else those
    // of the folded nodes as far as they are known.
    const auto rollUpCategories = [&](std::size_t g) {
        const CompactionPlan::Group& group = plan.groups[g];
        if (const ParentTotals* parent = groupTotals[g]) {
            CategoryBytes shownParts;
            bool known = true;
            for (const std::size_t i : group.shown) {
                known = categoriesOf(nodes[i], shownParts) && known;
            }
            if (known) {
                CategoryBytes rest = parent->categories;
                rest.subtract(shownParts);
                return rest.sizes();
            }
        }
        CategoryBytes folded;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].group == g && !isShown[i]) {
                categoriesOf(nodes[i], folded);
            }
        }
        return folded.sizes();
    };
    std::vector<std::vector<CategorySize>> categories(plan.groups.size());
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        if (plan.groups[g].folded > 0) {
            categories[g] = rollUpCategories(g);
        }
        // The parent's own volume for a roll-up that keeps no node beside it, where the list has it.
        if (plan.groups[g].shown.empty() && plan.groups[g].holdsRemainder && parentVolumes[g].empty()) {
            const auto parent =
                std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& node) { return node.id == parents[g]; });
            if (parent != nodes.end()) {
                parentVolumes[g] = parent->volumeID;
            }
        }
    }

    // A folder node that shows no child of its own carries its categories itself.
    if (!totals.empty()) {
        std::vector<bool> showsChildren(nodes.size(), false);
        for (std::size_t g = 0; g < plan.groups.size() && g < parentItems.size(); ++g) {
            if (parentItems[g] && nodesIn(plan.groups[g]) > 0) {
                showsChildren[*parentItems[g]] = true;
            }
        }
        for (const CompactionPlan::Group& group : plan.groups) {
            for (const std::size_t i : group.shown) {
                ScanNode& node = nodes[i];
                if (isFolderNode(node) && !showsChildren[i]) {
                    if (const auto it = totals.find(node.id); it != totals.end()) {
                        node.categorySizes = it->second.categories.sizes();
                    }
                }
            }
        }
    }

    std::vector<ScanNode> out;
    out.reserve(plan.nodeCount);
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        const CompactionPlan::Group& group = plan.groups[g];
        for (const std::size_t i : group.shown) {
            out.push_back(std::move(nodes[i]));
        }
        if (group.folded > 0) {
            // The roll-up takes the volume of the group's first kept node.
            std::string volumeID = !group.shown.empty()        ? out[out.size() - group.shown.size()].volumeID
                                   : !parentVolumes[g].empty() ? parentVolumes[g]
                                                               : std::string("volume-local");
            out.push_back(rollUpNode(parents[g], std::move(volumeID), group, locale, std::move(categories[g])));
        }
    }
    return out;
}

} // namespace quorvane::NativeFileScanner
