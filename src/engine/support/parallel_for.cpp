/*
 * Spreads indexed work over threads that draw the next index from a shared atomic counter, so a
 * slow item does not hold up the rest. Splitting into ranges is built on the same loop, with one
 * index per range.
 */
#include "engine/support/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

std::size_t parallelWorkerCount(std::size_t count, std::size_t maxWorkers) {
    return std::max<std::size_t>(1, std::min(count, maxWorkers));
}

// 10000 elements at 3000 per part give 3 parts. Both inner max calls matter: one prevents division
// by zero, the other keeps clamp's upper bound from falling below its lower.
std::size_t parallelRangeCount(std::size_t count, std::size_t perPart, std::size_t maxWorkers) {
    return std::clamp<std::size_t>(count / std::max<std::size_t>(perPart, 1), 1, std::max<std::size_t>(maxWorkers, 1));
}

void parallelForRanges(std::size_t count, std::size_t perPart, std::size_t maxWorkers,
                       const std::function<void(std::size_t first, std::size_t last)>& body) {
    const std::size_t parts = parallelRangeCount(count, perPart, maxWorkers);
    parallelFor(parts, parts, [&](std::size_t part, std::size_t) {
        // Each range ends where the next begins: 10 elements in 3 parts give [0,3), [3,6) and
        // [6,10).
        const std::size_t first = count * part / parts;
        const std::size_t last = count * (part + 1) / parts;
        if (first < last) {
            body(first, last);
        }
    });
}

void parallelFor(std::size_t count, std::size_t maxWorkers, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) {
        return;
    }
    const std::size_t workers = parallelWorkerCount(count, maxWorkers);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorMutex;

    auto run = [&](std::size_t worker) {
        // A failure only stops new indices from being taken; bodies already running finish.
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) {
                return;
            }
            try {
                body(i, worker);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!firstError) {
                    firstError = std::current_exception();
                }
                failed.store(true);
                return;
            }
        }
    };

    {
        // Leaving this block joins the threads, which must happen before firstError is read and
        // before the locals they capture by reference are destroyed.
        std::vector<std::jthread> threads;
        threads.reserve(workers - 1);
        for (std::size_t w = 1; w < workers; ++w) {
            threads.emplace_back(run, w);
        }
        run(0);
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

} // namespace quorvane
