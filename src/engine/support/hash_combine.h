#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace quorvane {

// Mixes one field's hash into a running seed; records hash their fields in declaration order.
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent value mixes a marker distinct from the presence marker that precedes a value.
template <class T, class F>
void hashCombineOptional(std::size_t& seed, const std::optional<T>& value, F&& hashOf) {
    hashCombine(seed, value ? 1u : 0u);
    if (value) {
        hashCombine(seed, hashOf(*value));
    }
}

template <class T>
void hashCombineOptional(std::size_t& seed, const std::optional<T>& value) {
    hashCombineOptional(seed, value, [](const T& v) { return std::hash<T>{}(v); });
}

} // namespace quorvane
