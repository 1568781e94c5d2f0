/*
 * Checks how a stored appearance text and the desktop's own signals are turned into a light or
 * dark scheme. The text passes through fromWire, which accepts exact spellings only, and
 * preferredColorScheme yields a scheme for "light" and "dark" and nothing otherwise.
 * effectiveColorScheme then falls through three sources in order: the stored choice, the portal
 * value, and the flag for a dark platform palette.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/design/app_appearance.h"

namespace quorvane::app {
namespace {

TEST(AppAppearance, WireValuesAreExact) {
    std::vector<std::string> names;
    for (const AppAppearance appearance : allAppAppearances()) {
        names.emplace_back(toWire(appearance));
        AppAppearance back = AppAppearance::system;
        ASSERT_TRUE(fromWire(toWire(appearance), back));
        EXPECT_EQ(back, appearance);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"system", "light", "dark"}));
    for (const char* other : {"Dark", "LIGHT", " dark", "dark ", ""}) {
        // Seeded with a value that none of the rejected texts could produce by default, to show
        // that a failed parse leaves the output argument untouched.
        AppAppearance value = AppAppearance::light;
        EXPECT_FALSE(fromWire(other, value)) << other;
        EXPECT_EQ(value, AppAppearance::light) << other;
    }
}

TEST(AppAppearance, StoredValueDecidesTheScheme) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<ColorScheme> forced;
    };
    const std::vector<Case> cases{
        {"dark", ColorScheme::dark}, {"light", ColorScheme::light}, {"system", std::nullopt},
        {"", std::nullopt},          {"Dark", std::nullopt},        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<absent>"));
        EXPECT_EQ(preferredColorScheme(c.stored), c.forced);
        // A forced scheme wins over a desktop that prefers the other one.
        for (const std::uint32_t portal : {1u, 2u}) {
            // Portal value 1 means dark and 2 means light. Stored "dark" with portal 2 stays dark,
            // while stored "Dark" is no valid choice and follows the portal to light.
            const ColorScheme desktop = portal == 1u ? ColorScheme::dark : ColorScheme::light;
            EXPECT_EQ(effectiveColorScheme(c.stored, portal, false), c.forced.value_or(desktop));
        }
    }
}

TEST(AppAppearance, WithoutAChoiceThePortalThenThePlatformPaletteDecides) {
    const std::optional<std::string> system = "system";
    EXPECT_EQ(effectiveColorScheme(system, 1u, false), ColorScheme::dark);
    // The palette flag says dark here, yet portal value 2 gives light, so the portal outranks the
    // palette.
    EXPECT_EQ(effectiveColorScheme(system, 2u, true), ColorScheme::light);
    // No preference (0), an unknown value or no portal at all: the platform palette's lightness.
    for (const std::optional<std::uint32_t> portal :
         {std::optional<std::uint32_t>(0u), std::optional<std::uint32_t>(7u), std::optional<std::uint32_t>()}) {
        EXPECT_EQ(effectiveColorScheme(system, portal, true), ColorScheme::dark);
        EXPECT_EQ(effectiveColorScheme(std::nullopt, portal, false), ColorScheme::light);
    }
}

} // namespace
} // namespace quorvane::app
