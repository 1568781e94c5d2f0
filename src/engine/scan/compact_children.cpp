#include "engine/scan/compact_children.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "engine/scan/scan_identity.h"
#include "engine/support/unicode.h"

namespace quorvane::NativeFileScanner {

std::vector<ScanNode> compactChildren(const std::vector<ScanNode>& nodes, std::int64_t limit) {
    return compactChildren(nodes, limit, NumberLocale::current());
}

std::vector<ScanNode> compactChildren(const std::vector<ScanNode>& nodes, std::int64_t limit,
                                      const NumberLocale& locale) {
    const auto shown = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));

    std::vector<std::string> parents;
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string& parent = nodes[i].parentID ? *nodes[i].parentID : std::string("root");
        auto [it, inserted] = groups.try_emplace(parent);
        if (inserted) {
            parents.push_back(parent);
        }
        it->second.push_back(i);
    }

    // NFC forms of the names, once per node, for the tie order.
    std::vector<std::string> names;
    names.reserve(nodes.size());
    for (const ScanNode& n : nodes) {
        names.push_back(unicode::nfc(n.name));
    }

    std::vector<ScanNode> result;
    result.reserve(nodes.size());
    for (const std::string& parent : parents) {
        std::vector<std::size_t>& members = groups[parent];
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            if (nodes[a].sizes.allocatedBytes != nodes[b].sizes.allocatedBytes) {
                return nodes[a].sizes.allocatedBytes > nodes[b].sizes.allocatedBytes;
            }
            return names[a] < names[b];
        });
        if (members.size() <= shown) {
            for (const std::size_t i : members) {
                result.push_back(nodes[i]);
            }
            continue;
        }
        const std::size_t kept = shown - 1;
        for (std::size_t k = 0; k < kept; ++k) {
            result.push_back(nodes[members[k]]);
        }
        std::int64_t files = 0, logical = 0, allocated = 0;
        for (std::size_t k = kept; k < members.size(); ++k) {
            const ScanNode& folded = nodes[members[k]];
            files += folded.fileCount;
            logical += folded.sizes.logicalBytes;
            allocated += folded.sizes.allocatedBytes;
        }
        const auto foldedCount = static_cast<std::int64_t>(members.size() - kept);
        result.push_back(ScanNode{
            .id = "aggregate-" + stableID(parent),
            .parentID = parent,
            .volumeID = kept > 0 ? nodes[members[0]].volumeID : std::string("volume-local"),
            .name = locale.integer(foldedCount, true) + " kleinere Elemente",
            .pathHint = "Für die Darstellung zusammengefasst",
            .kind = NodeKind::directory,
            .category = FileCategory::other,
            .fileCount = files,
            .modifiedAt = std::nullopt,
            .sizes = NodeSizes{logical, allocated, 0, 0},
            .risk = CleanupRisk::review,
            .duplicate = std::nullopt,
            .directoryFingerprint = std::nullopt,
            .folderMatch = std::nullopt,
        });
    }
    return result;
}

} // namespace quorvane::NativeFileScanner
