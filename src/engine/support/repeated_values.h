#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// For each of `values`, whether another one in the list equals it (a file size met twice, say).
std::vector<bool> repeatedValues(std::span<const std::int64_t> values);

} // namespace quorvane
