#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "app/core/localized_string_option.h"

namespace quorvane::app {

namespace AppTheme {

// The treemap's colour palettes; the raw value is the German menu title and the stored setting.
enum class TreemapPalette { opsCockpit, klassisch, tiefsee };

std::string_view rawValue(TreemapPalette value) noexcept;
// Exact, case-sensitive match only; false (and `out` untouched) otherwise.
bool fromRawValue(std::string_view text, TreemapPalette& out) noexcept;

} // namespace AppTheme

template <>
std::span<const AppTheme::TreemapPalette> allCases() noexcept;

} // namespace quorvane::app

template <>
struct std::hash<quorvane::app::AppTheme::TreemapPalette> {
    std::size_t operator()(quorvane::app::AppTheme::TreemapPalette value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::app::AppTheme::rawValue(value));
    }
};
