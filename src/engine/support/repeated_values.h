#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// A position kept for each of many 64-bit values (a size, a hash), in a table of at least twice as
// many slots with open addressing: made in one pass and looked up with a read or two, where a map
// makes a node per value and a sort passes over the list many times.
class ValuePositions {
public:
    static constexpr std::size_t none = SIZE_MAX;

    // For up to `values` distinct values.
    explicit ValuePositions(std::size_t values);
    // The position kept for `value` (`none` while there is none), for the caller to replace.
    std::size_t& at(std::uint64_t value);
    std::size_t find(std::uint64_t value) const;

private:
    // The high bits of the value's product with the golden ratio: spread even where values are
    // not (sizes all multiples of a block).
    std::size_t start(std::uint64_t value) const {
        return static_cast<std::size_t>((value * 0x9e3779b97f4a7c15ULL) >> (64 - m_bits));
    }
    struct Slot {
        std::uint64_t value = 0;
        std::size_t position = none;
    };
    unsigned m_bits;
    std::vector<Slot> m_slots;
};

// For each of `values`, whether another one in the list equals it (a file size met twice, say).
std::vector<bool> repeatedValues(std::span<const std::int64_t> values);

} // namespace quorvane
