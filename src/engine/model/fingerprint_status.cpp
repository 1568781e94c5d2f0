#include "engine/model/fingerprint_status.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 8> kWire = {
    "not_requested",
    "structural_candidate",
    "verifying_content",
    "verified",
    "changed",
    "partial",
    "inaccessible",
    "non_comparable",
};

} // namespace

std::string_view toWire(FingerprintStatus value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, FingerprintStatus& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<FingerprintStatus>(i);
            return true;
        }
    }
    return false;
}

} // namespace quorvane
