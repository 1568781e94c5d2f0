#pragma once

#include <cstddef>
#include <functional>

namespace quorvane {

// Runs body(index, worker) for every index in [0, count) on at most `maxWorkers` threads, the
// caller's thread included; indices are handed out dynamically. worker is in [0, workers) so a
// body can keep per-worker state (a hasher, a buffer). The first exception thrown by a body stops
// the handing out of further indices and is rethrown on the caller's thread after all joined.
void parallelFor(std::size_t count, std::size_t maxWorkers,
                 const std::function<void(std::size_t index, std::size_t worker)>& body);

// Number of workers parallelFor would use for this count and limit.
std::size_t parallelWorkerCount(std::size_t count, std::size_t maxWorkers);

} // namespace quorvane
