/*
 * Works out how much disk space a group of identical files would give back if one copy stayed, and
 * hashes such a group. The simple figures feed the members' allocated bytes to a savings
 * accumulator, while the detailed one first splits each copy's space by what its removal does,
 * then totals the parts and takes the kept copy back out. The sums here go through the saturating
 * helpers, and nothing is cached, so each call walks the current members again.
 */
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

// One copy's space by what removing it does: freed, at most freed (its compressed blocks too), kept
// by its other links, kept by the files sharing its blocks.
struct MemberSpace {
    std::int64_t freed = 0;
    std::int64_t upper = 0;
    std::int64_t linked = 0;
    std::int64_t shared = 0;
    std::int64_t taken() const noexcept { return saturatingAdd(saturatingAdd(freed, linked), shared); }
};

// Sharing is clamped before compression, so the parts never exceed the allocated bytes and none is
// negative. With 100 allocated, 30 shared and 20 compressed, freed is 50, upper 70 and shared 30.
MemberSpace memberSpace(const DuplicateFileCandidate& member) noexcept {
    const std::int64_t bytes = std::max<std::int64_t>(member.allocatedBytes, 0);
    if (!member.freedByRemoval()) {
        // A copy whose removal frees nothing puts all its bytes under linked; its sharing and
        // compression are not looked at.
        return {.linked = bytes};
    }
    const std::int64_t shared = std::clamp<std::int64_t>(member.keptBySharingBytes, 0, bytes);
    const std::int64_t compressed = std::clamp<std::int64_t>(member.compressedBytes, 0, bytes - shared);
    return {.freed = bytes - shared - compressed, .upper = bytes - shared, .linked = 0, .shared = shared};
}

} // namespace

std::int64_t ExactDuplicateGroup::logicalRedundantBytes() const noexcept {
    // Without this check an empty group would multiply by -1. Three copies of 1000 bytes give
    // 2000.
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
    RemovalSpace total;
    // The copy kept for `expected`: the most it frees, then the most it takes.
    MemberSpace kept{.freed = -1};
    std::int64_t leastUpper = std::numeric_limits<std::int64_t>::max();
    for (const DuplicateFileCandidate& member : members) {
        const MemberSpace space = memberSpace(member);
        total.expected = saturatingAdd(total.expected, space.freed);
        total.upper = saturatingAdd(total.upper, space.upper);
        total.keptByLinks = saturatingAdd(total.keptByLinks, space.linked);
        total.keptBySharing = saturatingAdd(total.keptBySharing, space.shared);
        // Freed is never negative, so the first member always replaces the starting -1. On equal
        // freed bytes the copy taking more space is kept.
        if (space.freed > kept.freed || (space.freed == kept.freed && space.taken() > kept.taken())) {
            kept = space;
        }
        // The upper figure picks its own kept copy. With freed/upper of 50/50 and 60/90, expected
        // keeps the second (110 - 60 = 50) and upper keeps the first (140 - 50 = 90).
        leastUpper = std::min(leastUpper, space.upper);
    }
    return {saturatingSub(total.expected, kept.freed), saturatingSub(total.upper, leastUpper),
            saturatingSub(total.keptByLinks, kept.linked), saturatingSub(total.keptBySharing, kept.shared)};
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
