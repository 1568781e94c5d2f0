/*
 * Decides whether the windows are light or dark. The stored text is parsed into an appearance,
 * which may force a scheme; if it does not, the desktop's setting and then the platform palette
 * are asked. None of the functions keeps state, so a changed input takes effect only when the
 * caller asks again.
 */
#include "app/design/app_appearance.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane::app {

namespace {
// Names and cases are both in enumerator order; a new appearance needs an entry in each at the
// same position.
constexpr std::array<std::string_view, 3> kAppearances{"system", "light", "dark"};
constexpr std::array<AppAppearance, 3> kAllAppearances{AppAppearance::system, AppAppearance::light,
                                                       AppAppearance::dark};
} // namespace

std::string_view toWire(AppAppearance value) noexcept { return wireName(kAppearances, value); }
bool fromWire(std::string_view wire, AppAppearance& value) noexcept { return wireCase(kAppearances, wire, value); }
std::span<const AppAppearance> allAppAppearances() noexcept { return kAllAppearances; }

std::optional<ColorScheme> preferredColorScheme(const std::optional<std::string>& stored) noexcept {
    AppAppearance appearance = AppAppearance::system;
    // The test for an absent value comes first, as an empty optional must not be dereferenced.
    if (!stored || !fromWire(*stored, appearance)) return std::nullopt;
    switch (appearance) {
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    case AppAppearance::system:
        break;
    }
    return std::nullopt;
}

ColorScheme effectiveColorScheme(const std::optional<std::string>& stored,
                                 std::optional<std::uint32_t> portalColorScheme, bool platformPaletteIsDark) noexcept {
    if (const auto forced = preferredColorScheme(stored)) return *forced;
    // An empty optional compares unequal to any number, so an absent portal value falls through
    // both tests. With "system" stored, a portal value of 1 gives dark even if the platform
    // palette is light.
    if (portalColorScheme == 1u) return ColorScheme::dark;
    if (portalColorScheme == 2u) return ColorScheme::light;
    return platformPaletteIsDark ? ColorScheme::dark : ColorScheme::light;
}

} // namespace quorvane::app
