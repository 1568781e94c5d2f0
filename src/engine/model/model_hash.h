#pragma once

#include "engine/support/hash_combine.h"

// Small helpers that keep the model's hashes consistent with its equality: enumerations hash by
// their wire string, doubles as numbers (0.0 and -0.0 alike), optionals with a presence marker,
// and texts compared by canonical equivalence through their NFC form.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/timestamp.h"
#include "engine/support/unicode.h"

namespace quorvane::modelhash {

inline void combine(std::size_t& seed, std::size_t value) noexcept { hashCombine(seed, value); }

inline std::size_t ofText(std::string_view s) noexcept { return std::hash<std::string_view>{}(s); }

// For texts that compare by canonical equivalence.
inline std::size_t ofCanonicalText(std::string_view s) { return ofText(unicode::nfc(s)); }

inline std::size_t ofDouble(double d) noexcept { return d == 0 ? 0 : std::hash<double>{}(d); }

inline std::size_t ofTimestamp(Timestamp t) noexcept { return ofDouble(t.secondsSince1970); }

template <class E>
std::size_t ofEnum(E e) {
    return ofText(toWire(e));
}

// An optional contributes a presence marker before its value.
template <class T, class F>
void combineOptional(std::size_t& seed, const std::optional<T>& value, F&& hashOf) {
    hashCombineOptional(seed, value, std::forward<F>(hashOf));
}

template <class T, class F>
void combineList(std::size_t& seed, const std::vector<T>& values, F&& hashOf) {
    combine(seed, values.size());
    for (const auto& v : values) {
        combine(seed, hashOf(v));
    }
}

} // namespace quorvane::modelhash
