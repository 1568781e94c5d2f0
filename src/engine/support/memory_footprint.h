#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::MemoryFootprint {

// Physical memory footprint of this process in bytes: RssAnon + VmSwap; 0 when unreadable.
std::int64_t current();

// The same figure read from the text of a /proc/<pid>/status file; 0 when neither line is there.
std::int64_t fromProcStatus(std::string_view statusText);

} // namespace quorvane::MemoryFootprint
