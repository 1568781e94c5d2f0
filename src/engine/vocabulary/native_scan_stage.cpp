/*
 * Maps scan stages to their wire names and back, and reports unknown text instead of substituting
 * a default.
 */
#include "engine/vocabulary/native_scan_stage.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {
// The names follow the enum's declaration order, counting = 0 to aggregating = 5; a new stage
// needs its name at the same position.
constexpr std::array<std::string_view, 6> kStages{
    "counting",   "enumerating", "screeningDuplicates", "verifyingDuplicates", "fingerprintingDirectories",
    "aggregating"};
} // namespace

std::string_view toWire(NativeScanStage stage) { return wireName(kStages, stage); }

bool fromWire(std::string_view text, NativeScanStage& out) { return wireCase(kStages, text, out); }

std::optional<NativeScanStage> nativeScanStage(std::string_view text) {
    NativeScanStage s{};
    return fromWire(text, s) ? std::optional(s) : std::nullopt;
}

} // namespace quorvane
