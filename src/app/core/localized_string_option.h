#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/text/qv_strings.h"

// What the option menus need of an option enumeration E: its raw values (rawValue / fromRawValue
// overloads found beside E), the cases in declaration order (a specialisation of allCases), and the
// localised title, which is the raw value looked up with itself as the fallback.
namespace quorvane::app {

// Every case in declaration order; specialised next to each option type.
template <class E>
std::span<const E> allCases() noexcept;

// The case whose raw value equals the text exactly (letter case included); absent otherwise.
template <class E>
std::optional<E> parseOption(std::string_view text) noexcept {
    E value{};
    if (fromRawValue(text, value)) return value;
    return std::nullopt;
}

template <class E>
std::string localizedTitle(E value) {
    const std::string_view raw = rawValue(value);
    return QVStrings::text(raw, raw);
}

// An option's identifier is its raw value.
template <class E>
std::string_view id(E value) noexcept {
    return rawValue(value);
}

} // namespace quorvane::app
