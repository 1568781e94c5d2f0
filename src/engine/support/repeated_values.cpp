#include "engine/support/repeated_values.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace quorvane {

std::vector<bool> repeatedValues(std::span<const std::int64_t> values) {
    struct Entry {
        std::uint64_t key = 0; // the value with its sign bit flipped: ordered as an unsigned number
        std::size_t position = 0;
    };
    std::vector<Entry> entries(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        entries[i] = {static_cast<std::uint64_t>(values[i]) ^ (std::uint64_t{1} << 63), i};
    }
    // Sorted by bytes, lowest first, each pass stable, skipping a byte every value shares (most
    // high ones): a handful of passes over the list in order, where a comparison sort of a hundred
    // thousand values jumped through it some seventeen times and a map made a node per value.
    constexpr std::size_t kBytes = sizeof(std::uint64_t);
    std::array<std::array<std::size_t, 256>, kBytes> counts{};
    for (const Entry& entry : entries) {
        for (std::size_t b = 0; b < kBytes; ++b) {
            ++counts[b][(entry.key >> (8 * b)) & 0xff];
        }
    }
    std::vector<Entry> scratch(entries.size());
    for (std::size_t b = 0; b < kBytes; ++b) {
        auto& count = counts[b];
        if (std::count(count.begin(), count.end(), std::size_t{0}) == 255) {
            continue; // every value has the same byte here
        }
        std::size_t next = 0;
        for (std::size_t& c : count) {
            next += std::exchange(c, next);
        }
        for (const Entry& entry : entries) {
            scratch[count[(entry.key >> (8 * b)) & 0xff]++] = entry;
        }
        entries.swap(scratch);
    }
    std::vector<bool> repeated(values.size(), false);
    for (std::size_t first = 0, last = 0; first < entries.size(); first = last) {
        while (last < entries.size() && entries[last].key == entries[first].key) {
            ++last;
        }
        for (std::size_t k = first; last - first >= 2 && k < last; ++k) {
            repeated[entries[k].position] = true;
        }
    }
    return repeated;
}

} // namespace quorvane
