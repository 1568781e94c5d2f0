#pragma once

#include <thread>
#include <type_traits>
#include <utility>

namespace quorvane {

// Destroys `value` on a thread of its own, which nobody waits for. A result made of tens of
// thousands of small blocks (paths, digests) takes tens of milliseconds to free, all of it cache
// misses; a caller that only hands a result on need not wait for that. Only for values that
// own nothing but memory: no file, lock or callback is left to a destructor nobody waits for.
// Without a thread to be had the value is destroyed here.
template <typename T>
void releaseInBackground(T&& value) noexcept {
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "hand the value over");
    try {
        std::thread([held = std::move(value)]() mutable {
            [[maybe_unused]] const T released = std::move(held);
        }).detach();
    } catch (...) {
        // No thread (or no memory for one): the lambda, and the value with it, was destroyed here.
    }
}

} // namespace quorvane
