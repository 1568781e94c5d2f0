#pragma once

#include <cstdint>

namespace quorvane::platform {

// Processors this process may run on (its affinity mask), else the online count; at least 1.
std::int64_t activeProcessorCount();

} // namespace quorvane::platform
