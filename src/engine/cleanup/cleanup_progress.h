#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

// Progress of work over several actions: (completed count, total count, title). One call before
// each item with its position counted from 0, then (total, total, "") at the end. Called on the
// caller's thread; not kept after the call.
using CleanupProgress = std::function<void(std::int64_t completed, std::int64_t total, const std::string& title)>;

} // namespace quorvane
