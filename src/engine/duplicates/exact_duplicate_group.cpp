#include "engine/duplicates/exact_duplicate_group.h"

#include <algorithm>
#include <limits>

#include "engine/duplicates/allocated_savings.h"
#include "engine/duplicates/record_hash.h"
#include "engine/support/saturating.h"

namespace quorvane {

namespace {

detail::AllocatedSavings membersSavings(const std::vector<DuplicateFileCandidate>& members) noexcept {
    detail::AllocatedSavings savings;
    for (const DuplicateFileCandidate& member : members) {
        savings.add(member.allocatedBytes);
    }
    return savings;
}

} // namespace

std::int64_t ExactDuplicateGroup::logicalRedundantBytes() const noexcept {
    if (members.empty()) {
        return 0;
    }
    return saturatingMul(logicalBytesPerCopy, static_cast<std::int64_t>(members.size()) - 1);
}

std::int64_t ExactDuplicateGroup::allocatedRedundantBytes() const noexcept {
    return membersSavings(members).keepingLargest();
}

std::int64_t ExactDuplicateGroup::allocatedRedundantUpperBytes() const noexcept {
    return membersSavings(members).keepingSmallest();
}

ExactDuplicateGroup::RemovalSpace ExactDuplicateGroup::removalSpace() const noexcept {
    if (members.empty()) {
        return {};
    }
    std::int64_t freedTotal = 0;
    std::int64_t linkedTotal = 0;
    // The copy kept for `expected`: the most it frees, then the most it takes.
    std::int64_t keptFreed = -1;
    std::int64_t keptLinked = 0;
    std::int64_t leastFreed = std::numeric_limits<std::int64_t>::max();
    for (const DuplicateFileCandidate& member : members) {
        const std::int64_t bytes = std::max<std::int64_t>(member.allocatedBytes, 0);
        const std::int64_t freed = member.freedByRemoval() ? bytes : 0;
        const std::int64_t linked = bytes - freed;
        freedTotal = saturatingAdd(freedTotal, freed);
        linkedTotal = saturatingAdd(linkedTotal, linked);
        if (freed > keptFreed || (freed == keptFreed && linked > keptLinked)) {
            keptFreed = freed;
            keptLinked = linked;
        }
        leastFreed = std::min(leastFreed, freed);
    }
    return {saturatingSub(freedTotal, keptFreed), saturatingSub(freedTotal, leastFreed),
            saturatingSub(linkedTotal, keptLinked)};
}

} // namespace quorvane

using quorvane::detail::hashMix;

std::size_t
std::hash<quorvane::ExactDuplicateGroup>::operator()(const quorvane::ExactDuplicateGroup& g) const noexcept {
    std::size_t h = std::hash<std::string>{}(g.id);
    hashMix(h, std::hash<std::string>{}(g.contentHash));
    hashMix(h, std::hash<std::int64_t>{}(g.logicalBytesPerCopy));
    hashMix(h, g.members.size());
    for (const auto& member : g.members) {
        hashMix(h, std::hash<quorvane::DuplicateFileCandidate>{}(member));
    }
    hashMix(h, g.isByteVerified ? 1 : 0);
    return h;
}
