#include "engine/duplicates/exact_duplicate_group.h"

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
