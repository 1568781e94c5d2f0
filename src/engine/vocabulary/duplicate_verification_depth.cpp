/*
 * Translates the verification depth to and from its wire text through one shared table.
 */
#include "engine/vocabulary/duplicate_verification_depth.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {
// The names follow the enum's declaration order, none = 0 to exact = 2; keep both in step.
constexpr std::array<std::string_view, 3> kDepths{"none", "quick", "exact"};
} // namespace

std::string_view toWire(DuplicateVerificationDepth depth) { return wireName(kDepths, depth); }

bool fromWire(std::string_view text, DuplicateVerificationDepth& out) { return wireCase(kDepths, text, out); }

std::optional<DuplicateVerificationDepth> duplicateVerificationDepth(std::string_view text) {
    DuplicateVerificationDepth d{};
    return fromWire(text, d) ? std::optional(d) : std::nullopt;
}

} // namespace quorvane
