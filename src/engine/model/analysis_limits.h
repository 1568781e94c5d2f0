#pragma once

#include <cstdint>
#include <optional>

#include "engine/support/json.h"

namespace quorvane {

// Which of a scan's analyses a memory limit cut short, and where: the figures those analyses gave
// stand for part of the tree only. Each count is absent while its analysis ran to the end.
struct AnalysisLimits {
    // The duplicate check compared only the largest files, at most this many.
    std::optional<std::int64_t> duplicateCandidates;
    // The identical-folder check stopped once it held this many entries, and compared none.
    std::optional<std::int64_t> folderTreeEntries;

    bool any() const noexcept { return duplicateCandidates.has_value() || folderTreeEntries.has_value(); }

    // Both keys may be missing or null; other keys are ignored.
    static AnalysisLimits fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AnalysisLimits&) const = default;
};

} // namespace quorvane
