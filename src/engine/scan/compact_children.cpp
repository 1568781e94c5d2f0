#include "engine/scan/compact_children.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/scan/scan_identity.h"
#include "engine/support/unicode.h"

namespace quorvane::NativeFileScanner {

std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit) {
    return compactChildren(std::move(nodes), limit, NumberLocale::current());
}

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

    std::vector<ScanNode> result;
    result.reserve(nodes.size());
    for (auto& [parent, members] : groups) {
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            if (nodes[a].sizes.allocatedBytes != nodes[b].sizes.allocatedBytes) {
                return nodes[a].sizes.allocatedBytes > nodes[b].sizes.allocatedBytes;
            }
            return names[a] < names[b];
        });
        if (members.size() <= shown) {
            for (const std::size_t i : members) {
                result.push_back(std::move(nodes[i]));
            }
            continue;
        }
        const std::size_t kept = shown - 1;
        std::string volume = kept > 0 ? nodes[members[0]].volumeID : std::string("volume-local");
        for (std::size_t k = 0; k < kept; ++k) {
            result.push_back(std::move(nodes[members[k]]));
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
            .volumeID = std::move(volume),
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
