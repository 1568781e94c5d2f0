#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvane {

enum class SavingsBasis { physicalEstimate, logicalOverlap };

std::string_view toWire(SavingsBasis value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, SavingsBasis& value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::SavingsBasis> {
    std::size_t operator()(quorvane::SavingsBasis value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
