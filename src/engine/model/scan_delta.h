#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

struct ScanSnapshot;

// How a scope changed between two of its scans; every change is current minus previous.
struct ScanDelta {
    std::string previousScanID;
    std::string currentScanID;
    double elapsedSeconds = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t fileCount = 0;
    std::int64_t proposedSavingsBytes = 0;

    // Reads only the identifiers, scan times, allocated bytes, file counts and the actions' expected
    // savings (every action counts, advisories included, each removed byte once: countedOnceSavings,
    // a group keeping its first copy). Sums and differences saturate at the int64 limits, so a
    // damaged payload can neither overflow nor wrap.
    static ScanDelta between(const ScanSnapshot& previous, const ScanSnapshot& current);

    static ScanDelta fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ScanDelta&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ScanDelta> {
    std::size_t operator()(const quorvane::ScanDelta& value) const noexcept;
};
