#pragma once

#include "engine/support/hash_combine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane::detail {

// Field-by-field hashing of the duplicate records, in declaration order.
inline void hashMix(std::size_t& h, std::size_t v) noexcept { hashCombine(h, v); }

// An absent value hashes a marker distinct from the presence marker that precedes a value.
template <typename T>
inline void hashMixOptional(std::size_t& h, const std::optional<T>& value) {
    hashCombineOptional(h, value);
}

} // namespace quorvane::detail
