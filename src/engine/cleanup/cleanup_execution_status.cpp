/*
 * Converts a cleanup status to its wire name or its label through two parallel tables, and reads a
 * wire name back against the first.
 */
#include "engine/cleanup/cleanup_execution_status.h"

#include <array>

#include "engine/support/wire_enum.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

// Same order as the enum, as in the title table: partialFailure has value 2 and its text index 2.
constexpr std::array<std::string_view, 4> kCleanupExecutionStatusWire = {
    "started",
    "completed",
    "partial_failure",
    "failed",
};

constexpr std::array<std::string_view, 4> kCleanupExecutionStatusTitles = {
    "gestartet",
    "abgeschlossen",
    "teilweise fehlgeschlagen",
    "fehlgeschlagen",
};

} // namespace

std::string_view toWire(CleanupExecutionStatus value) noexcept { return wireName(kCleanupExecutionStatusWire, value); }

bool fromWire(std::string_view wire, CleanupExecutionStatus& value) noexcept {
    return wireCase(kCleanupExecutionStatusWire, wire, value);
}

std::optional<CleanupExecutionStatus> cleanupExecutionStatus(std::string_view wire) noexcept {
    // Starts as started, the zero value, so the result of fromWire must be checked before it is
    // returned.
    CleanupExecutionStatus status{};
    if (!fromWire(wire, status)) {
        return std::nullopt;
    }
    return status;
}

std::string title(CleanupExecutionStatus value) {
    return QVStrings::value(wireName(kCleanupExecutionStatusTitles, value));
}

} // namespace quorvane
