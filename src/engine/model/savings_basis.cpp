#include "engine/model/savings_basis.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 2> kWire = {
    "physical_estimate",
    "logical_overlap",
};

} // namespace

std::string_view toWire(SavingsBasis value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, SavingsBasis& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<SavingsBasis>(i);
            return true;
        }
    }
    return false;
}

} // namespace quorvane
