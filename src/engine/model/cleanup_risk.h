#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace quorvane {

// Least to most risky. `protected_` carries the wire string "protected" (the bare word is reserved).
enum class CleanupRisk { nearZero, conditionalLow, review, protected_ };

std::string_view toWire(CleanupRisk value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, CleanupRisk& value) noexcept;
// Every case in declaration order.
std::span<const CleanupRisk> allCleanupRisks() noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupRisk> {
    std::size_t operator()(quorvane::CleanupRisk value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
