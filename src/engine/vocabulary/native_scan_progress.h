#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/vocabulary/native_scan_stage.h"

namespace quorvane {

// One progress report of a scan or of the analyses it runs.
struct NativeScanProgress {
    NativeScanStage stage = NativeScanStage::enumerating;
    std::int64_t discoveredItems = 0;
    std::int64_t discoveredFiles = 0;
    std::int64_t allocatedBytes = 0;
    std::string currentPathHint;
    std::optional<std::int64_t> verifiedDuplicateGroups;
    std::optional<std::int64_t> verifiedRedundantBytes;

    bool operator==(const NativeScanProgress&) const = default;
};

// Progress callbacks may be called from any thread.
using NativeScanProgressHandler = std::function<void(const NativeScanProgress&)>;

} // namespace quorvane

template <>
struct std::hash<quorvane::NativeScanProgress> {
    std::size_t operator()(const quorvane::NativeScanProgress& p) const noexcept;
};
