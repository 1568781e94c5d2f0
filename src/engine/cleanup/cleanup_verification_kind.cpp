/*
 * Maps cleanup verification kinds to wire text and back through one table, so both directions
 * share the same spellings.
 */
#include "engine/cleanup/cleanup_verification_kind.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// One text per enumerator, in declaration order: exactFile comes first, as "exact_file".
constexpr std::array<std::string_view, 3> kCleanupVerificationKindWire = {
    "exact_file",
    "exact_directory",
    "reclaimable_directory",
};

} // namespace

std::string_view toWire(CleanupVerificationKind value) noexcept {
    return wireName(kCleanupVerificationKindWire, value);
}

bool fromWire(std::string_view wire, CleanupVerificationKind& value) noexcept {
    return wireCase(kCleanupVerificationKindWire, wire, value);
}

std::optional<CleanupVerificationKind> cleanupVerificationKind(std::string_view wire) noexcept {
    CleanupVerificationKind kind{};
    if (!fromWire(wire, kind)) {
        // The initial kind equals exactFile, a real value, so a failed parse must not return it.
        return std::nullopt;
    }
    return kind;
}

} // namespace quorvane
