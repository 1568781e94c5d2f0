#include "engine/duplicates/exact_directory_group.h"

#include <algorithm>
#include <limits>

#include "engine/duplicates/allocated_savings.h"
#include "engine/duplicates/record_hash.h"
#include "engine/support/saturating.h"

namespace quorvane {

namespace {

detail::AllocatedSavings rootsSavings(const ExactDirectoryGroup& group) noexcept {
    detail::AllocatedSavings savings;
    for (std::size_t i = 0; i < group.paths.size(); ++i) {
        savings.add(i < group.allocatedBytesPerPath.size() ? group.allocatedBytesPerPath[i] : 0);
    }
    return savings;
}

std::int64_t valueAt(const std::vector<std::int64_t>& values, std::size_t i) noexcept {
    return i < values.size() ? std::max<std::int64_t>(values[i], 0) : 0;
}

// One root's space by what removing it does: its files with one link freed (at most freed, their
// compressed blocks too) or kept by shared blocks, its linked files as the group's links say.
struct RootSpace {
    std::int64_t freed = 0;
    std::int64_t upper = 0;
    std::int64_t shared = 0;
    ExactDirectoryGroup::RootLinks links;
    std::int64_t own = 0; // what the root keeps by staying: what removing it alone frees, and its spread files
    std::int64_t taken() const noexcept { return saturatingAdd(saturatingAdd(own, shared), links.keptOutside); }
};

RootSpace rootSpace(const ExactDirectoryGroup& group, std::size_t i) noexcept {
    RootSpace root;
    if (i < group.linksPerPath.size()) {
        const ExactDirectoryGroup::RootLinks& links = group.linksPerPath[i];
        root.links.counted = std::max<std::int64_t>(links.counted, 0);
        root.links.sole = std::max<std::int64_t>(links.sole, 0);
        root.links.keptOutside = std::max<std::int64_t>(links.keptOutside, 0);
        root.links.spread = std::max<std::int64_t>(links.spread, 0);
    }
    // The meter measures only the files with one link: what the walk counted for the others is theirs.
    const std::int64_t single = saturatingSub(valueAt(group.allocatedBytesPerPath, i), root.links.counted);
    const std::int64_t bytes = std::max<std::int64_t>(single, 0);
    root.shared = std::min(valueAt(group.keptBySharingBytesPerPath, i), bytes);
    const std::int64_t upper = bytes - root.shared;
    const std::int64_t freed = upper - std::min(valueAt(group.compressedBytesPerPath, i), upper);
    root.freed = saturatingAdd(freed, root.links.sole);
    root.upper = saturatingAdd(upper, root.links.sole);
    root.own = saturatingAdd(root.freed, root.links.spread);
    return root;
}

} // namespace

ExactDirectoryGroup::RemovalSpace ExactDirectoryGroup::removalSpace() const noexcept {
    if (paths.empty()) {
        return {};
    }
    RemovalSpace total;
    // The root kept for `expected`: the most its presence keeps, then the most it takes.
    RootSpace kept;
    kept.own = -1;
    std::int64_t leastUpper = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const RootSpace root = rootSpace(*this, i);
        total.expected = saturatingAdd(total.expected, root.freed);
        total.upper = saturatingAdd(total.upper, root.upper);
        total.keptByLinks = saturatingAdd(total.keptByLinks, root.links.keptOutside);
        total.keptBySharing = saturatingAdd(total.keptBySharing, root.shared);
        if (root.own > kept.own || (root.own == kept.own && root.taken() > kept.taken())) {
            kept = root;
        }
        leastUpper = std::min(leastUpper, saturatingAdd(root.upper, root.links.spread));
    }
    // A file linked across the roots is freed when none of its roots stays: with every root but the
    // kept one gone, unless the kept one holds it too, and then its removed names are kept by it.
    const std::int64_t spread = std::max<std::int64_t>(spreadLinkedBytes, 0);
    const std::int64_t spreadKept = std::max<std::int64_t>(spreadKeptByLinksBytes, 0);
    return {
        .expected = saturatingSub(saturatingAdd(total.expected, spread), kept.own),
        .upper = saturatingSub(saturatingAdd(total.upper, spread), leastUpper),
        .keptByLinks = saturatingAdd(
            saturatingAdd(saturatingSub(total.keptByLinks, kept.links.keptOutside), spreadKept), kept.links.spread),
        .keptBySharing = saturatingSub(total.keptBySharing, kept.shared),
    };
}

std::int64_t ExactDirectoryGroup::logicalRedundantBytes() const noexcept {
    if (paths.empty()) {
        return 0;
    }
    return saturatingMul(logicalBytesPerRoot, static_cast<std::int64_t>(paths.size()) - 1);
}

std::int64_t ExactDirectoryGroup::allocatedRedundantBytes() const noexcept {
    return rootsSavings(*this).keepingLargest();
}

std::int64_t ExactDirectoryGroup::allocatedRedundantUpperBytes() const noexcept {
    return rootsSavings(*this).keepingSmallest();
}

} // namespace quorvane

using quorvane::detail::hashMix;

std::size_t
std::hash<quorvane::ExactDirectoryGroup>::operator()(const quorvane::ExactDirectoryGroup& g) const noexcept {
    std::size_t h = std::hash<std::string>{}(g.id);
    hashMix(h, std::hash<std::string>{}(g.structureHash));
    hashMix(h, std::hash<std::string>{}(g.exactTreeHash));
    hashMix(h, g.paths.size());
    for (const auto& path : g.paths) {
        hashMix(h, std::hash<std::string>{}(path));
    }
    hashMix(h, std::hash<std::int64_t>{}(g.logicalBytesPerRoot));
    hashMix(h, std::hash<std::int64_t>{}(g.filesPerRoot));
    hashMix(h, g.isMaximal ? 1 : 0);
    for (const auto* values : {&g.allocatedBytesPerPath, &g.keptBySharingBytesPerPath, &g.compressedBytesPerPath}) {
        hashMix(h, values->size());
        for (const std::int64_t bytes : *values) {
            hashMix(h, std::hash<std::int64_t>{}(bytes));
        }
    }
    hashMix(h, g.linksPerPath.size());
    for (const auto& links : g.linksPerPath) {
        for (const std::int64_t bytes : {links.counted, links.sole, links.keptOutside, links.spread}) {
            hashMix(h, std::hash<std::int64_t>{}(bytes));
        }
    }
    hashMix(h, std::hash<std::int64_t>{}(g.spreadLinkedBytes));
    hashMix(h, std::hash<std::int64_t>{}(g.spreadKeptByLinksBytes));
    return h;
}
