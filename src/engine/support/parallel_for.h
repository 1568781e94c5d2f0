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

// Number of ranges parallelForRanges splits `count` into: one per whole `perPart`, at least one,
// at most `maxWorkers`.
std::size_t parallelRangeCount(std::size_t count, std::size_t perPart, std::size_t maxWorkers);

// Runs body(first, last) for each of parallelRangeCount contiguous ranges of [0, count), sizes
// within one of each other, each on a thread of its own (the caller's included): for work whose
// elements are worth a thread only by the thousand, or that reads memory in order. Empty ranges
// are not run; exceptions as with parallelFor.
void parallelForRanges(std::size_t count, std::size_t perPart, std::size_t maxWorkers,
                       const std::function<void(std::size_t first, std::size_t last)>& body);

} // namespace quorvane
