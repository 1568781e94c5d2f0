#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvane {

// The wire strings of an enumeration, listed in the order of its cases, so case i is names[i].
// Every enumeration's toWire/fromWire pair is written over these two.
template <class E, std::size_t N>
constexpr std::string_view wireName(const std::array<std::string_view, N>& names, E value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view();
}

// The case whose wire string equals `text` exactly; false (and `out` untouched) for any other text.
template <class E, std::size_t N>
constexpr bool wireCase(const std::array<std::string_view, N>& names, std::string_view text, E& out) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

} // namespace quorvane
