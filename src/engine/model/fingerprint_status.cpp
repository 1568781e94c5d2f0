/*
 * Gives each fingerprint status its text form, reading one table in both directions.
 */
#include "engine/model/fingerprint_status.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Kept in the enum's order, the only link between them: index 3 is "verified" for
// FingerprintStatus::verified.
constexpr std::array<std::string_view, 8> kFingerprintStatusWire = {
    "not_requested", "structural_candidate", "verifying_content", "verified", "changed",
    "partial",       "inaccessible",         "non_comparable",
};

} // namespace

std::string_view toWire(FingerprintStatus value) noexcept { return wireName(kFingerprintStatusWire, value); }

bool fromWire(std::string_view wire, FingerprintStatus& value) noexcept {
    return wireCase(kFingerprintStatusWire, wire, value);
}

} // namespace quorvane
