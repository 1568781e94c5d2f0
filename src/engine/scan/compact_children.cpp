#include "engine/scan/compact_children.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/support/saturating.h"
#include "engine/support/unicode.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

CompactionPlan planCompaction(const std::vector<CompactionItem>& items, std::size_t groupCount, std::int64_t limit) {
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

    for (CompactionPlan::Group& group : plan.groups) {
        std::vector<std::size_t>& members = group.shown;
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            if (items[a].allocatedBytes != items[b].allocatedBytes) {
                return items[a].allocatedBytes > items[b].allocatedBytes;
            }
            return names[a] < names[b];
        });
        if (members.size() > shown) {
            const std::size_t kept = shown - 1;
            for (std::size_t k = kept; k < members.size(); ++k) {
                const CompactionItem& item = items[members[k]];
                group.files = saturatingAdd(group.files, item.fileCount);
                group.logicalBytes = saturatingAdd(group.logicalBytes, item.logicalBytes);
                group.allocatedBytes = saturatingAdd(group.allocatedBytes, item.allocatedBytes);
            }
            group.folded = static_cast<std::int64_t>(members.size() - kept);
            members.resize(kept);
        }
        plan.nodeCount += members.size() + (group.folded > 0 ? 1 : 0);
    }
    return plan;
}

ScanNode rollUpNode(const std::string& parentID, std::string volumeID, const CompactionPlan::Group& group,
                    const NumberLocale& locale) {
    return ScanNode{
        .id = std::string(kRollUpIDPrefix) + stableID(parentID),
        .parentID = parentID,
        .volumeID = std::move(volumeID),
        .name = locale.integer(group.folded, true) + " kleinere Elemente",
        .pathHint = "Für die Darstellung zusammengefasst",
        .kind = NodeKind::directory,
        .category = FileCategory::other,
        .fileCount = group.files,
        .modifiedAt = std::nullopt,
        .sizes = NodeSizes{group.logicalBytes, group.allocatedBytes, 0, 0},
        .risk = CleanupRisk::review,
        .duplicate = std::nullopt,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    };
}

std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale) {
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
    const CompactionPlan plan = planCompaction(items, parents.size(), limit);

    std::vector<ScanNode> out;
    out.reserve(plan.nodeCount);
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        const CompactionPlan::Group& group = plan.groups[g];
        for (const std::size_t i : group.shown) {
            out.push_back(std::move(nodes[i]));
        }
        if (group.folded > 0) {
            // The roll-up takes the volume of the group's first kept node.
            std::string volumeID =
                group.shown.empty() ? std::string("volume-local") : out[out.size() - group.shown.size()].volumeID;
            out.push_back(rollUpNode(parents[g], std::move(volumeID), group, locale));
        }
    }
    return out;
}

} // namespace quorvane::NativeFileScanner
