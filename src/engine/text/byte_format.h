#pragma once

#include <cstdint>
#include <string>

#include "engine/text/number_locale.h"

namespace quorvane {

// A byte count in decimal units (steps of 1,000): value and unit ("B", "KB", "MB", "GB", "TB").
struct ByteMetric {
    double value = 0;
    std::string unit;
    bool operator==(const ByteMetric&) const = default;
};

ByteMetric byteMetric(std::int64_t bytes);

// "1.5 MB", "25 MB", "0.0 B": one fraction digit only when the unrounded value is below 10.
std::string formatBytes(std::int64_t bytes);
std::string formatBytes(std::int64_t bytes, const NumberLocale& locale);

// The memory style: steps of 1,024 with the same units and digit rule ("16 GB" for 16 GiB).
ByteMetric memoryByteMetric(std::int64_t bytes);
std::string formatMemoryBytes(std::int64_t bytes);
std::string formatMemoryBytes(std::int64_t bytes, const NumberLocale& locale);

} // namespace quorvane
