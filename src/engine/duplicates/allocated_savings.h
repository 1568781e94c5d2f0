#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/support/saturating.h"

namespace quorvane::detail {

// Space freed by removing every copy but one, from the allocated bytes of each copy (each file
// counted once, as the walk counts it). Copies of equal content can occupy different space (one
// sparse, one written out), so which copy stays matters: keeping the one that occupies the most
// frees the least, keeping the one that occupies the least frees the most.
class AllocatedSavings {
public:
    void add(std::int64_t allocatedBytes) noexcept {
        const std::int64_t bytes = std::max<std::int64_t>(allocatedBytes, 0);
        m_total = saturatingAdd(m_total, bytes);
        m_largest = std::max(m_largest, bytes);
        m_smallest = std::min(m_smallest, bytes);
        m_any = true;
    }
    // 0 without copies.
    std::int64_t keepingLargest() const noexcept { return m_any ? saturatingSub(m_total, m_largest) : 0; }
    std::int64_t keepingSmallest() const noexcept { return m_any ? saturatingSub(m_total, m_smallest) : 0; }

private:
    std::int64_t m_total = 0;
    std::int64_t m_largest = 0;
    std::int64_t m_smallest = std::numeric_limits<std::int64_t>::max();
    bool m_any = false;
};

} // namespace quorvane::detail
