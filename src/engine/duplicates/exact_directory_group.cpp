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

} // namespace

ExactDirectoryGroup::RemovalSpace ExactDirectoryGroup::removalSpace() const noexcept {
    if (paths.empty()) {
        return {};
    }
    RemovalSpace total;
    std::int64_t keptFreed = -1;
    std::int64_t keptShared = 0;
    std::int64_t leastUpper = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::int64_t bytes = valueAt(allocatedBytesPerPath, i);
        const std::int64_t shared = std::min(valueAt(keptBySharingBytesPerPath, i), bytes);
        const std::int64_t upper = bytes - shared;
        const std::int64_t freed = upper - std::min(valueAt(compressedBytesPerPath, i), upper);
        total.expected = saturatingAdd(total.expected, freed);
        total.upper = saturatingAdd(total.upper, upper);
        total.keptBySharing = saturatingAdd(total.keptBySharing, shared);
        if (freed > keptFreed || (freed == keptFreed && shared > keptShared)) {
            keptFreed = freed;
            keptShared = shared;
        }
        leastUpper = std::min(leastUpper, upper);
    }
    return {saturatingSub(total.expected, keptFreed), saturatingSub(total.upper, leastUpper),
            saturatingSub(total.keptBySharing, keptShared)};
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
    return h;
}
