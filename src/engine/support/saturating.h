/*
 * Signed 64-bit add, subtract and multiply that try the compiler's checked builtin first and pick
 * a limit from the operands' signs only when it reports overflow.
 */
#pragma once

#include <cstdint>
#include <limits>

namespace quorvane {

// Byte counts are int64; sums and differences clamp at the limits instead of overflowing.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

inline std::int64_t saturatingSub(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) {
        // Subtracting a negative can only overflow upwards: 0 - min gives max.
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

inline std::int64_t saturatingMul(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        // A zero operand cannot overflow, so differing signs mean a negative product here.
        return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    }
    return r;
}

} // namespace quorvane
