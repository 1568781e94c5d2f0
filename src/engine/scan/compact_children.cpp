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

// Adds an item's files and bytes to the group's roll-up; the count of folded items is the caller's.
void addFolded(CompactionPlan::Group& group, const CompactionItem& item) {
    group.files = saturatingAdd(group.files, item.fileCount);
    group.logicalBytes = saturatingAdd(group.logicalBytes, item.logicalBytes);
    group.allocatedBytes = saturatingAdd(group.allocatedBytes, item.allocatedBytes);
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
        addFolded(group, items[i]);
        if (empties) {
            clear(group);
            queue.push(*parentItems[g]); // its folder now stands alone
        }
        plan.nodeCount -= before - after;
    }
}

// The names items tie by: their NFC forms, made once per item; an ASCII name is its own.
class TieNames {
public:
    explicit TieNames(const std::vector<CompactionItem>& items) : m_composed(items.size()) {
        m_names.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (unicode::isASCII(items[i].name)) {
                m_names.emplace_back(items[i].name);
            } else {
                m_composed[i] = unicode::nfc(items[i].name);
                m_names.emplace_back(m_composed[i]);
            }
        }
    }
    const std::vector<std::string_view>& names() const { return m_names; }

private:
    std::vector<std::string> m_composed;
    std::vector<std::string_view> m_names;
};

// planCompaction's work: the groups planned one by one, each after the group that holds its parent,
// so that whether the parent is shown is known.
struct GroupPlanning {
    enum State : unsigned char { unplanned, pending, planned };
    CompactionPlan& plan;
    const std::vector<CompactionItem>& items;
    const std::vector<std::string_view>& names;
    std::span<const CompactionRemainder> remainders;
    std::span<const std::optional<std::size_t>> parentItems;
    std::size_t limit; // at least 1
    std::vector<bool> itemShown{};
    std::vector<State> state{};

    std::optional<std::size_t> parentOf(std::size_t g) const {
        return g < parentItems.size() ? parentItems[g] : std::nullopt;
    }
};

// Largest allocated size first, equal sizes by name, equal names in their order.
void sortBySize(std::vector<std::size_t>& members, const GroupPlanning& p) {
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
        if (p.items[a].allocatedBytes != p.items[b].allocatedBytes) {
            return p.items[a].allocatedBytes > p.items[b].allocatedBytes;
        }
        return p.names[a] < p.names[b];
    });
}

// Keeps a group's largest items up to the limit and folds the rest into its roll-up. A remainder
// (none under a folder that is not shown) joins the roll-up and takes its place among the shown
// children, as a fold does.
void foldBeyondTheLimit(CompactionPlan::Group& group, const CompactionRemainder* remainder, const GroupPlanning& p) {
    std::vector<std::size_t>& members = group.shown;
    if (members.size() <= p.limit && !(remainder && remainder->holdsAnything())) {
        return;
    }
    const std::size_t kept = std::min(members.size(), p.limit - 1);
    for (std::size_t k = kept; k < members.size(); ++k) {
        addFolded(group, p.items[members[k]]);
    }
    group.folded = static_cast<std::int64_t>(members.size() - kept);
    members.resize(kept);
    if (remainder) {
        joinRemainder(group, *remainder);
    }
}

// Plans one group after the group holding its parent: what it shows, what its roll-up folds.
void planGroup(std::size_t g, GroupPlanning& p) {
    CompactionPlan::Group& group = p.plan.groups[g];
    if (const auto parent = p.parentOf(g)) {
        const std::size_t above = p.items[*parent].group;
        group.parentShown =
            p.state[above] == GroupPlanning::planned && p.plan.groups[above].parentShown && p.itemShown[*parent];
    }
    sortBySize(group.shown, p);
    // A folded folder's children stay in the list where nothing shows them: no remainder of theirs.
    foldBeyondTheLimit(group, g < p.remainders.size() && group.parentShown ? &p.remainders[g] : nullptr, p);
    if (group.shown.empty() && parentCarriesItself(g, group, p.remainders, p.parentItems)) {
        clear(group);
    }
    for (const std::size_t i : group.shown) {
        p.itemShown[i] = true;
    }
    p.plan.nodeCount += nodesIn(group);
    p.state[g] = GroupPlanning::planned;
}

// Every group, each after the chain of groups holding its parents.
void planInParentOrder(GroupPlanning& p) {
    const std::size_t groupCount = p.plan.groups.size();
    p.itemShown.assign(p.items.size(), false);
    p.state.assign(groupCount, GroupPlanning::unplanned);
    std::vector<std::size_t> chain;
    for (std::size_t first = 0; first < groupCount; ++first) {
        chain.clear();
        for (std::optional<std::size_t> g = first; g && p.state[*g] == GroupPlanning::unplanned;) {
            p.state[*g] = GroupPlanning::pending; // a parent cycle stops here, its parent not shown
            chain.push_back(*g);
            const auto parent = p.parentOf(*g);
            g = parent ? std::optional(p.items[*parent].group) : std::nullopt;
        }
        for (auto g = chain.rbegin(); g != chain.rend(); ++g) {
            planGroup(*g, p);
        }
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
    CompactionPlan plan;
    plan.groups.resize(groupCount);
    for (std::size_t i = 0; i < items.size(); ++i) {
        plan.groups[items[i].group].shown.push_back(i);
    }
    const TieNames tie(items);
    GroupPlanning planning{.plan = plan,
                           .items = items,
                           .names = tie.names(),
                           .remainders = remainders,
                           .parentItems = parentItems,
                           .limit = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1))};
    planInParentOrder(planning);
    holdWithin(plan, items, tie.names(), remainders, parentItems, maximumNodes);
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
        // Read by the history's other readers (the storage tools, older versions); the window makes
        // its own sentence from the counts.
        .pathHint = "Für die Darstellung zusammengefasst",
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

std::vector<CompactionRemainder> listedSums(const std::vector<CompactionItem>& items, std::size_t groupCount) {
    std::vector<CompactionRemainder> listed(groupCount);
    for (const CompactionItem& item : items) {
        CompactionRemainder& sums = listed[item.group];
        ++sums.items;
        sums.files = saturatingAdd(sums.files, item.fileCount);
        sums.logicalBytes = saturatingAdd(sums.logicalBytes, item.logicalBytes);
        sums.allocatedBytes = saturatingAdd(sums.allocatedBytes, item.allocatedBytes);
    }
    return listed;
}

std::vector<bool> showingChildren(const CompactionPlan& plan, std::span<const std::optional<std::size_t>> parentItems,
                                  std::size_t itemCount) {
    std::vector<bool> shows(itemCount, false);
    for (std::size_t g = 0; g < plan.groups.size() && g < parentItems.size(); ++g) {
        if (parentItems[g] && nodesIn(plan.groups[g]) > 0) {
            shows[*parentItems[g]] = true;
        }
    }
    return shows;
}

namespace {

using TotalsByParent = std::unordered_map<std::string, ParentTotals>;

const std::string kRootParent = "root";

// A node list as compactChildren plans it: its groups, what their parents hold beyond their items
// (where the totals know it), and the plan.
struct NodeListCompaction {
    std::vector<ScanNode>& nodes;
    const TotalsByParent& totals;
    // By group, in the order the parents first appear; copies, as the nodes move out at the end.
    std::vector<std::string> parents{};
    std::vector<CompactionItem> items{};
    // By group: the parent's totals (none where they are not known), what it holds beyond its items
    // and its node (its first). The last two are empty without totals.
    std::vector<const ParentTotals*> groupTotals{};
    std::vector<CompactionRemainder> remainders{};
    std::vector<std::optional<std::size_t>> parentItems{};
    CompactionPlan plan{};
};

// Each node an item of its parent's group; the groups in the order their parents first appear.
void group(NodeListCompaction& c) {
    std::unordered_map<std::string_view, std::size_t> groupIndex;
    groupIndex.reserve(c.nodes.size());
    c.items.reserve(c.nodes.size());
    for (const ScanNode& node : c.nodes) {
        const std::string& parent = node.parentID ? *node.parentID : kRootParent;
        const auto [it, inserted] = groupIndex.try_emplace(parent, c.parents.size());
        if (inserted) {
            c.parents.push_back(parent);
        }
        c.items.push_back(
            CompactionItem{it->second, node.sizes.allocatedBytes, node.sizes.logicalBytes, node.fileCount, node.name});
    }
    // The top level holds what none of its listed children shows, even with none listed.
    if (!groupIndex.contains(kRootParent) && c.totals.contains(kRootParent)) {
        c.parents.push_back(kRootParent);
    }
}

// What each parent holds beyond its listed children, and the parent node of each group, so that a
// folded folder's children take no remainder.
void measureParents(NodeListCompaction& c) {
    c.groupTotals.assign(c.parents.size(), nullptr);
    if (c.totals.empty()) {
        return;
    }
    const std::vector<CompactionRemainder> listed = listedSums(c.items, c.parents.size());
    c.remainders.resize(c.parents.size());
    for (std::size_t g = 0; g < c.parents.size(); ++g) {
        if (const auto it = c.totals.find(c.parents[g]); it != c.totals.end()) {
            c.groupTotals[g] = &it->second;
            const CompactionRemainder& sums = listed[g];
            c.remainders[g] =
                remainderBeyond(it->second, sums.items, sums.files, sums.logicalBytes, sums.allocatedBytes);
        }
    }
    std::unordered_map<std::string_view, std::size_t> firstOfID;
    firstOfID.reserve(c.nodes.size());
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
        firstOfID.try_emplace(c.nodes[i].id, i);
    }
    c.parentItems.resize(c.parents.size());
    for (std::size_t g = 0; g < c.parents.size(); ++g) {
        if (const auto it = firstOfID.find(c.parents[g]); it != firstOfID.end()) {
            c.parentItems[g] = it->second;
        }
    }
}

// The categories a node's sizes fall into, added to `into`; false when some are not known.
bool addCategories(const ScanNode& node, const TotalsByParent& totals, CategoryBytes& into) {
    if (node.kind == NodeKind::file || node.kind == NodeKind::symlink) {
        into.add(node.category, node.sizes.logicalBytes, node.sizes.allocatedBytes, node.fileCount);
        return true;
    }
    if (isRollUpNode(node)) {
        std::int64_t logical = 0, allocated = 0;
        for (const CategorySize& part : node.categorySizes) {
            into.add(part.category, part.logicalBytes, part.allocatedBytes, part.fileCount);
            logical = saturatingAdd(logical, part.logicalBytes);
            allocated = saturatingAdd(allocated, part.allocatedBytes);
        }
        return logical == node.sizes.logicalBytes && allocated == node.sizes.allocatedBytes;
    }
    if (const auto it = totals.find(node.id); it != totals.end()) {
        into.add(it->second.categories);
        return true;
    }
    return false;
}

// A roll-up's categories: the parent's less its shown children's when all are known, else those
// of the folded nodes as far as they are known.
std::vector<CategorySize> rollUpCategories(const NodeListCompaction& c, std::size_t g,
                                           const std::vector<bool>& isShown) {
    if (const ParentTotals* parent = c.groupTotals[g]) {
        CategoryBytes shownParts;
        bool known = true;
        for (const std::size_t i : c.plan.groups[g].shown) {
            known = addCategories(c.nodes[i], c.totals, shownParts) && known;
        }
        if (known) {
            CategoryBytes rest = parent->categories;
            rest.subtract(shownParts);
            return rest.sizes();
        }
    }
    CategoryBytes folded;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (c.items[i].group == g && !isShown[i]) {
            addCategories(c.nodes[i], c.totals, folded);
        }
    }
    return folded.sizes();
}

// Each group's roll-up categories (none for a group without a roll-up).
std::vector<std::vector<CategorySize>> rollUpCategoriesByGroup(const NodeListCompaction& c) {
    std::vector<bool> isShown(c.nodes.size(), false);
    for (const CompactionPlan::Group& group : c.plan.groups) {
        for (const std::size_t i : group.shown) {
            isShown[i] = true;
        }
    }
    std::vector<std::vector<CategorySize>> categories(c.plan.groups.size());
    for (std::size_t g = 0; g < c.plan.groups.size(); ++g) {
        if (c.plan.groups[g].folded > 0) {
            categories[g] = rollUpCategories(c, g, isShown);
        }
    }
    return categories;
}

// The parent's own volume for a roll-up that keeps no node beside it, where the list has the parent;
// empty for every other group. Read before the nodes move out.
std::vector<std::string> parentVolumes(const NodeListCompaction& c) {
    std::vector<std::string> volumes(c.plan.groups.size());
    for (std::size_t g = 0; g < c.plan.groups.size(); ++g) {
        const CompactionPlan::Group& group = c.plan.groups[g];
        if (group.shown.empty() && group.holdsRemainder) {
            const auto parent = std::find_if(c.nodes.begin(), c.nodes.end(),
                                             [&](const ScanNode& node) { return node.id == c.parents[g]; });
            if (parent != c.nodes.end()) {
                volumes[g] = parent->volumeID;
            }
        }
    }
    return volumes;
}

// A folder node that shows no child of its own carries its categories itself.
void carryOwnCategories(NodeListCompaction& c) {
    const std::vector<bool> showsChildren = showingChildren(c.plan, c.parentItems, c.nodes.size());
    for (const CompactionPlan::Group& group : c.plan.groups) {
        for (const std::size_t i : group.shown) {
            ScanNode& node = c.nodes[i];
            if (isFolderNode(node) && !showsChildren[i]) {
                if (const auto it = c.totals.find(node.id); it != c.totals.end()) {
                    node.categorySizes = it->second.categories.sizes();
                }
            }
        }
    }
}

// Each group's shown nodes, moved out in their order, followed by its roll-up.
std::vector<ScanNode> assembled(NodeListCompaction& c, std::vector<std::vector<CategorySize>> categories,
                                const std::vector<std::string>& volumes, const NumberLocale& locale) {
    std::vector<ScanNode> out;
    out.reserve(c.plan.nodeCount);
    for (std::size_t g = 0; g < c.plan.groups.size(); ++g) {
        const CompactionPlan::Group& group = c.plan.groups[g];
        for (const std::size_t i : group.shown) {
            out.push_back(std::move(c.nodes[i]));
        }
        if (group.folded > 0) {
            // The roll-up takes the volume of the group's first kept node.
            std::string volumeID = !group.shown.empty()  ? out[out.size() - group.shown.size()].volumeID
                                   : !volumes[g].empty() ? volumes[g]
                                                         : std::string("volume-local");
            out.push_back(rollUpNode(c.parents[g], std::move(volumeID), group, locale, std::move(categories[g])));
        }
    }
    return out;
}

} // namespace

std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale,
                                      const std::unordered_map<std::string, ParentTotals>& totals,
                                      std::size_t maximumNodes) {
    NodeListCompaction c{.nodes = nodes, .totals = totals};
    group(c);
    measureParents(c);
    c.plan = planCompaction(c.items, c.parents.size(), limit, c.remainders, c.parentItems, maximumNodes);
    std::vector<std::vector<CategorySize>> categories = rollUpCategoriesByGroup(c);
    const std::vector<std::string> volumes = parentVolumes(c);
    if (!totals.empty()) {
        carryOwnCategories(c);
    }
    return assembled(c, std::move(categories), volumes, locale);
}

} // namespace quorvane::NativeFileScanner
