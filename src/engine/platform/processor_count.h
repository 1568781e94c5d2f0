#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane::platform {

// Processors this process may run on (its affinity mask), else the online count; at least 1.
std::int64_t activeProcessorCount();

// Threads for work that only computes while nothing else of the process runs (no reads that
// compete with a walk or the disk): every processor it may run on, up to eight.
std::size_t computeThreadCount();

} // namespace quorvane::platform
