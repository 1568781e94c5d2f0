#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The state of one execution: under way (or interrupted), all done, stopped after some operations
// succeeded, or stopped before any did.
enum class CleanupExecutionStatus { started, completed, partialFailure, failed };

std::string_view toWire(CleanupExecutionStatus value) noexcept;
// Exact match only: same letter case and punctuation, no surrounding space.
bool fromWire(std::string_view wire, CleanupExecutionStatus& value) noexcept;
std::optional<CleanupExecutionStatus> cleanupExecutionStatus(std::string_view wire) noexcept;

// The localised label.
std::string title(CleanupExecutionStatus value);

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupExecutionStatus> {
    std::size_t operator()(quorvane::CleanupExecutionStatus value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
