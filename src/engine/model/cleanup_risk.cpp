#include "engine/model/cleanup_risk.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 4> kWire = {
    "near_zero",
    "conditional_low",
    "review",
    "protected",
};

constexpr std::array<CleanupRisk, 4> kAll = {
    CleanupRisk::nearZero,
    CleanupRisk::conditionalLow,
    CleanupRisk::review,
    CleanupRisk::protected_,
};

} // namespace

std::string_view toWire(CleanupRisk value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, CleanupRisk& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<CleanupRisk>(i);
            return true;
        }
    }
    return false;
}

std::span<const CleanupRisk> allCleanupRisks() noexcept { return kAll; }

} // namespace quorvane
