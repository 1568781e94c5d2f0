/*
 * Feeds fields to one running SHA-256.
 */
#include "engine/duplicates/canonical_hasher.h"

#include <cstdint>

namespace quorvane {

void CanonicalHasher::add(std::string_view field) {
    std::uint8_t length[8];
    auto n = static_cast<std::uint64_t>(field.size());
    // Fills from the last byte backwards: a length of 258 becomes six zero bytes, then 1, 2.
    for (int i = 7; i >= 0; --i) {
        length[i] = static_cast<std::uint8_t>(n & 0xff);
        n >>= 8;
    }
    m_hasher.update(length, sizeof length);
    m_hasher.update(field);
}

} // namespace quorvane
