#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

enum class NativeScanStage {
    counting,
    enumerating,
    screeningDuplicates,
    verifyingDuplicates,
    fingerprintingDirectories,
    aggregating,
};

std::string_view toWire(NativeScanStage stage);
bool fromWire(std::string_view text, NativeScanStage& out);
// Absent for any text that is not exactly one of the six values.
std::optional<NativeScanStage> nativeScanStage(std::string_view text);

} // namespace quorvane
