/*
 * Maps the two savings bases to and from their stored names through one shared table, its entries
 * in the enum's declaration order.
 */
#include "engine/model/savings_basis.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 2> kSavingsBasisWire = {
    "physical_estimate",
    "logical_overlap",
};

} // namespace

std::string_view toWire(SavingsBasis value) noexcept { return wireName(kSavingsBasisWire, value); }

bool fromWire(std::string_view wire, SavingsBasis& value) noexcept { return wireCase(kSavingsBasisWire, wire, value); }

} // namespace quorvane
