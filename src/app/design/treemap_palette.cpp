/*
 * Holds the treemap palettes' names and their list, and converts between name and enum value.
 */
#include "app/design/treemap_palette.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane::app {

namespace {
// In enumerator order, like kAllPalettes below: opsCockpit pairs with "Gedeckt". Respelling a name
// leaves settings stored under the old one without a match.
constexpr std::array<std::string_view, 3> kPalettes{"Gedeckt", "Klassisch", "Tiefsee"};
constexpr std::array<AppTheme::TreemapPalette, 3> kAllPalettes{
    AppTheme::TreemapPalette::opsCockpit, AppTheme::TreemapPalette::klassisch, AppTheme::TreemapPalette::tiefsee};
} // namespace

std::string_view AppTheme::rawValue(TreemapPalette value) noexcept { return wireName(kPalettes, value); }
bool AppTheme::fromRawValue(std::string_view text, TreemapPalette& out) noexcept {
    return wireCase(kPalettes, text, out);
}

template <>
std::span<const AppTheme::TreemapPalette> allCases() noexcept {
    return kAllPalettes;
}

} // namespace quorvane::app
