/*
 * Maps verification kinds to their JSON names and back through one shared table.
 */
#include "engine/model/action_verification_kind.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Entries stand in the order of the enum's cases, exactFile first; a new case needs its name at
// the same position.
constexpr std::array<std::string_view, 5> kActionVerificationKindWire = {
    "exact_file", "exact_directory", "probable_file", "reclaimable_directory", "advisory",
};

} // namespace

std::string_view toWire(ActionVerificationKind value) noexcept { return wireName(kActionVerificationKindWire, value); }

bool fromWire(std::string_view wire, ActionVerificationKind& value) noexcept {
    return wireCase(kActionVerificationKindWire, wire, value);
}

} // namespace quorvane
