#include "engine/model/action_verification_kind.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 5> kWire = {
    "exact_file",
    "exact_directory",
    "probable_file",
    "reclaimable_directory",
    "advisory",
};

} // namespace

std::string_view toWire(ActionVerificationKind value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, ActionVerificationKind& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<ActionVerificationKind>(i);
            return true;
        }
    }
    return false;
}

} // namespace quorvane
