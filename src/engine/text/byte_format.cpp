/*
 * Turns byte counts into a value with a unit, in steps of 1,000 or of 1,024. Each formatter takes
 * value and unit from its metric function and lets a NumberLocale write the number; the overloads
 * without a locale read the environment's anew on each call. Negative counts come out as zero
 * bytes.
 */
#include "engine/text/byte_format.h"

namespace quorvane {

ByteMetric byteMetric(std::int64_t bytes) {
    if (bytes < 0) {
        return {0, "B"};
    }
    const auto b = static_cast<double>(bytes);
    if (bytes >= 1000000000000) {
        return {b / 1e12, "TB"};
    }
    if (bytes >= 1000000000) {
        return {b / 1e9, "GB"};
    }
    if (bytes >= 1000000) {
        return {b / 1e6, "MB"};
    }
    if (bytes >= 1000) {
        return {b / 1e3, "KB"};
    }
    return {b, "B"};
}

std::string formatBytes(std::int64_t bytes) { return formatBytes(bytes, NumberLocale::current()); }

std::string formatBytes(std::int64_t bytes, const NumberLocale& locale) {
    const ByteMetric m = byteMetric(bytes);
    return locale.fixed(m.value, m.value < 10 ? 1 : 0, true) + " " + m.unit;
}

ByteMetric memoryByteMetric(std::int64_t bytes) {
    if (bytes < 0) {
        return {0, "B"};
    }
    const auto b = static_cast<double>(bytes);
    // 64 bits wide because the fourth power, 1,099,511,627,776, would overflow a 32-bit int.
    constexpr std::int64_t kib = 1024;
    if (bytes >= kib * kib * kib * kib) {
        return {b / static_cast<double>(kib * kib * kib * kib), "TB"};
    }
    if (bytes >= kib * kib * kib) {
        return {b / static_cast<double>(kib * kib * kib), "GB"};
    }
    if (bytes >= kib * kib) {
        return {b / static_cast<double>(kib * kib), "MB"};
    }
    if (bytes >= kib) {
        return {b / static_cast<double>(kib), "KB"};
    }
    return {b, "B"};
}

std::string formatMemoryBytes(std::int64_t bytes) { return formatMemoryBytes(bytes, NumberLocale::current()); }

std::string formatMemoryBytes(std::int64_t bytes, const NumberLocale& locale) {
    const ByteMetric m = memoryByteMetric(bytes);
    // Grouping matters even below the next unit: 1,047,552 bytes are 1023 KB, written "1,023 KB"
    // where the separator is a comma.
    return locale.fixed(m.value, m.value < 10 ? 1 : 0, true) + " " + m.unit;
}

} // namespace quorvane
