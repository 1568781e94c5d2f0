#pragma once

#include <thread>
#include <type_traits>
#include <utility>

namespace quorvane {

// Destroys `value` on a thread of its own, which the returned thread joins (when it is destroyed
// or joined): the caller goes on with other work meanwhile. A result made of tens of thousands of
// small blocks (paths, digests) takes milliseconds to free, all of it cache misses. Only for
// values that own nothing but memory. Without a thread to be had the value is destroyed here and
// the thread returned joins nothing.
template <typename T>
[[nodiscard]] std::jthread releaseBeside(T&& value) noexcept {
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "hand the value over");
    try {
        return std::jthread(
            [held = std::move(value)]() mutable { [[maybe_unused]] const T released = std::move(held); });
    } catch (...) {
        // No thread (or no memory for one): the lambda, and the value with it, was destroyed here.
        return {};
    }
}

} // namespace quorvane
