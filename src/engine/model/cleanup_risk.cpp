/*
 * Gives each cleanup risk its text form, with one constant table serving both directions, and
 * hands out a second constant table as the list of cases.
 */
#include "engine/model/cleanup_risk.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Position is the link to the enum: index 2 is "review" for CleanupRisk::review.
constexpr std::array<std::string_view, 4> kCleanupRiskWire = {
    "near_zero",
    "conditional_low",
    "review",
    "protected",
};

constexpr std::array<CleanupRisk, 4> kCleanupRiskAll = {
    CleanupRisk::nearZero,
    CleanupRisk::conditionalLow,
    CleanupRisk::review,
    CleanupRisk::protected_,
};

} // namespace

std::string_view toWire(CleanupRisk value) noexcept { return wireName(kCleanupRiskWire, value); }

bool fromWire(std::string_view wire, CleanupRisk& value) noexcept { return wireCase(kCleanupRiskWire, wire, value); }

std::span<const CleanupRisk> allCleanupRisks() noexcept { return kCleanupRiskAll; }

} // namespace quorvane
