/*
 * Maps scan stages to their text form and back through one shared table, so the two directions
 * cannot disagree. A stage without a table entry yields an empty text, and text is matched
 * exactly, letter case included.
 */
#include "engine/scan/native_scan_stage.h"

#include <array>
#include <utility>

namespace quorvane {

namespace {
constexpr std::array<std::pair<NativeScanStage, std::string_view>, 6> kStages{{
    {NativeScanStage::counting, "counting"},
    {NativeScanStage::enumerating, "enumerating"},
    {NativeScanStage::screeningDuplicates, "screeningDuplicates"},
    {NativeScanStage::verifyingDuplicates, "verifyingDuplicates"},
    {NativeScanStage::fingerprintingDirectories, "fingerprintingDirectories"},
    {NativeScanStage::aggregating, "aggregating"},
}};
} // namespace

std::string_view toWire(NativeScanStage stage) {
    for (const auto& [s, text] : kStages) {
        if (s == stage) {
            return text;
        }
    }
    return {};
}

// `out` is written only on a match, so on failure it keeps the caller's value.
bool fromWire(std::string_view text, NativeScanStage& out) {
    for (const auto& [s, t] : kStages) {
        if (t == text) {
            out = s;
            return true;
        }
    }
    return false;
}

std::optional<NativeScanStage> nativeScanStage(std::string_view text) {
    NativeScanStage s{};
    return fromWire(text, s) ? std::optional(s) : std::nullopt;
}

} // namespace quorvane
