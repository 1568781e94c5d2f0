#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::app {

// The user's colour-scheme choice, stored under "appearanceMode" ("system" when absent).
enum class AppAppearance { system, light, dark };

// The scheme a view is drawn in.
enum class ColorScheme { light, dark };

inline constexpr const char* kAppearanceModeKey = "appearanceMode";

std::string_view toWire(AppAppearance value) noexcept;
// Exact match only: "Dark" or " dark" is no appearance.
bool fromWire(std::string_view wire, AppAppearance& value) noexcept;
std::span<const AppAppearance> allAppAppearances() noexcept;

// The scheme the stored value forces: "light" and "dark" do; "system", any other text and an absent
// value give none, and the windows follow the desktop.
std::optional<ColorScheme> preferredColorScheme(const std::optional<std::string>& stored) noexcept;

// The scheme the windows use: the stored choice when it forces one; else the desktop portal's
// "color-scheme" (1 prefers dark, 2 prefers light, anything else or absent says nothing); else the
// platform palette's lightness.
ColorScheme effectiveColorScheme(const std::optional<std::string>& stored,
                                 std::optional<std::uint32_t> portalColorScheme, bool platformPaletteIsDark) noexcept;

} // namespace quorvane::app
