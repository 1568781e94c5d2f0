#include "engine/duplicates/exact_directory_group.h"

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

} // namespace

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
    hashMix(h, g.allocatedBytesPerPath.size());
    for (const std::int64_t bytes : g.allocatedBytesPerPath) {
        hashMix(h, std::hash<std::int64_t>{}(bytes));
    }
    return h;
}
