#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane::detail {

// Field-by-field hashing of the duplicate records, in declaration order.
inline void hashMix(std::size_t& h, std::size_t v) noexcept { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// An absent value hashes a marker distinct from the presence marker that precedes a value.
template <typename T>
inline void hashMixOptional(std::size_t& h, const std::optional<T>& value) {
    if (value) {
        hashMix(h, 1);
        hashMix(h, std::hash<T>{}(*value));
    } else {
        hashMix(h, 0);
    }
}

} // namespace quorvane::detail
