/*
 * Finds equal values in one pass, using a hash table that remembers where each value was first
 * seen.
 */
#include "engine/support/repeated_values.h"

#include <algorithm>
#include <bit>

namespace quorvane {

// Rounds twice the count up to a power of two: 5 values give 16 slots. At least half stay empty,
// which ends every probe.
ValuePositions::ValuePositions(std::size_t values)
    : m_bits(static_cast<unsigned>(std::bit_width(std::max<std::size_t>(values, 1) * 2 - 1))),
      m_slots(std::size_t{1} << m_bits) {}

// A new value's slot still counts as free until the caller stores a position through the
// reference, so do that before the next call.
std::size_t& ValuePositions::at(std::uint64_t value) {
    std::size_t slot = start(value);
    while (m_slots[slot].position != none && m_slots[slot].value != value) {
        slot = (slot + 1) & (m_slots.size() - 1);
    }
    m_slots[slot].value = value;
    return m_slots[slot].position;
}

std::size_t ValuePositions::find(std::uint64_t value) const {
    for (std::size_t slot = start(value);; slot = (slot + 1) & (m_slots.size() - 1)) {
        if (m_slots[slot].position == none || m_slots[slot].value == value) {
            return m_slots[slot].position;
        }
    }
}

std::vector<bool> repeatedValues(std::span<const std::int64_t> values) {
    std::vector<bool> repeated(values.size(), false);
    ValuePositions firstOf(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::size_t& first = firstOf.at(static_cast<std::uint64_t>(values[i]));
        if (first == ValuePositions::none) {
            first = i;
        } else {
            repeated[i] = true;
            // Marks the first occurrence as well: 7, 9, 7 gives true, false, true.
            repeated[first] = true;
        }
    }
    return repeated;
}

} // namespace quorvane
