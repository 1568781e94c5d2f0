/*
 * Declares how an action's finding was verified, with conversions to and from wire names.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvane {

enum class ActionVerificationKind { exactFile, exactDirectory, probableFile, reclaimableDirectory, advisory };

std::string_view toWire(ActionVerificationKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, ActionVerificationKind& value) noexcept;

} // namespace quorvane

// Hashes the wire name, not the numeric value, so reordering cases together with their names
// leaves hashes unchanged.
template <>
struct std::hash<quorvane::ActionVerificationKind> {
    std::size_t operator()(quorvane::ActionVerificationKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
