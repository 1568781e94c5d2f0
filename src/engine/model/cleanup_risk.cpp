#include "engine/model/cleanup_risk.h"

#include <array>

#include "engine/support/wire_enum.h"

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

std::string_view toWire(CleanupRisk value) noexcept { return wireName(kWire, value); }

bool fromWire(std::string_view wire, CleanupRisk& value) noexcept { return wireCase(kWire, wire, value); }

std::span<const CleanupRisk> allCleanupRisks() noexcept { return kAll; }

} // namespace quorvane
