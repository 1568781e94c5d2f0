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

std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale) {
    const auto shown = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));

    // Groups in the order their parents first appear.
    static const std::string rootParent = "root";
    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
    std::unordered_map<std::string_view, std::size_t> groupIndex;
    groupIndex.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string& parent = nodes[i].parentID ? *nodes[i].parentID : rootParent;
        auto [it, inserted] = groupIndex.try_emplace(parent, groups.size());
        if (inserted) {
            groups.emplace_back(parent, std::vector<std::size_t>{});
        }
        groups[it->second].second.push_back(i);
    }

    // NFC forms of the names, once per node, for the tie order; an ASCII name is its own.
    std::vector<std::string> composed(nodes.size());
    std::vector<std::string_view> names;
    names.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string& name = nodes[i].name;
        if (unicode::isASCII(name)) {
            names.emplace_back(name);
        } else {
            composed[i] = unicode::nfc(name);
            names.emplace_back(composed[i]);
        }
    }

    // The result is laid out in the nodes' own storage: `source[slot]` names the node that moves
    // there. A roll-up slot borrows one of its folded nodes, and the other folded nodes fill the
    // tail that is cut off, so `source` is a permutation and is applied by following its cycles.
    struct RollUp {
        std::size_t slot;
        std::size_t parent; // index into groups
        std::string volumeID;
        std::int64_t files, logical, allocated, foldedCount;
    };
    std::vector<std::size_t> source;
    source.reserve(nodes.size());
    std::vector<std::size_t> folded;
    std::vector<RollUp> rollUps;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::size_t>& members = groups[g].second;
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            if (nodes[a].sizes.allocatedBytes != nodes[b].sizes.allocatedBytes) {
                return nodes[a].sizes.allocatedBytes > nodes[b].sizes.allocatedBytes;
            }
            return names[a] < names[b];
        });
        if (members.size() <= shown) {
            source.insert(source.end(), members.begin(), members.end());
            continue;
        }
        const std::size_t kept = shown - 1;
        source.insert(source.end(), members.begin(), members.begin() + static_cast<std::ptrdiff_t>(kept));
        RollUp rollUp{source.size(),
                      g,
                      kept > 0 ? nodes[members[0]].volumeID : std::string("volume-local"),
                      0,
                      0,
                      0,
                      static_cast<std::int64_t>(members.size() - kept)};
        for (std::size_t k = kept; k < members.size(); ++k) {
            const ScanNode& node = nodes[members[k]];
            rollUp.files = saturatingAdd(rollUp.files, node.fileCount);
            rollUp.logical = saturatingAdd(rollUp.logical, node.sizes.logicalBytes);
            rollUp.allocated = saturatingAdd(rollUp.allocated, node.sizes.allocatedBytes);
            folded.push_back(members[k]);
        }
        source.push_back(0); // settled below
        rollUps.push_back(std::move(rollUp));
    }
    const std::size_t resultSize = source.size();
    // Every roll-up folds at least two nodes, so there are enough to lend one to each.
    std::size_t nextFolded = 0;
    for (const RollUp& rollUp : rollUps) {
        source[rollUp.slot] = folded[nextFolded++];
    }
    source.insert(source.end(), folded.begin() + static_cast<std::ptrdiff_t>(nextFolded), folded.end());

    std::vector<bool> placed(nodes.size(), false);
    for (std::size_t start = 0; start < nodes.size(); ++start) {
        if (placed[start]) {
            continue;
        }
        placed[start] = true;
        if (source[start] == start) {
            continue;
        }
        ScanNode first = std::move(nodes[start]);
        std::size_t slot = start;
        while (source[slot] != start) {
            nodes[slot] = std::move(nodes[source[slot]]);
            slot = source[slot];
            placed[slot] = true;
        }
        nodes[slot] = std::move(first);
    }

    for (RollUp& rollUp : rollUps) {
        const std::string& parent = groups[rollUp.parent].first;
        nodes[rollUp.slot] = ScanNode{
            .id = std::string(kRollUpIDPrefix) + stableID(parent),
            .parentID = parent,
            .volumeID = std::move(rollUp.volumeID),
            .name = locale.integer(rollUp.foldedCount, true) + " kleinere Elemente",
            .pathHint = "Für die Darstellung zusammengefasst",
            .kind = NodeKind::directory,
            .category = FileCategory::other,
            .fileCount = rollUp.files,
            .modifiedAt = std::nullopt,
            .sizes = NodeSizes{rollUp.logical, rollUp.allocated, 0, 0},
            .risk = CleanupRisk::review,
            .duplicate = std::nullopt,
            .directoryFingerprint = std::nullopt,
            .folderMatch = std::nullopt,
        };
    }
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(resultSize), nodes.end());
    return nodes;
}

} // namespace quorvane::NativeFileScanner
