/*
 * Checks how a stored path hint becomes the full path that is shown, and which colours the sheets
 * use for ground and cards in each scheme. The path cases pass a fixed home folder, so their
 * results do not depend on the machine; a last check leaves it out and expects the user's own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>

#include "app/features/shared/sheet_chrome.h"

namespace quorvane::app {
namespace {

TEST(FullPath, TildeFormsExpandToTheHomeFolderAndEverythingElseStaysAsStored) {
    struct Case {
        const char* hint;
        const char* shown;
    };
    for (const Case& c :
         {Case{"~", "/home/al"}, Case{"~/", "/home/al"}, Case{"~/Bilder/a.jpg", "/home/al/Bilder/a.jpg"},
          Case{"~/./x/../y", "/home/al/./x/../y"}, Case{"/Volumes/Disk", "/Volumes/Disk"}, Case{"", ""},
          Case{"~alice/x", "~alice/x"}, Case{"a.jpg", "a.jpg"}, Case{"//a//b//c", "//a//b//c"}}) {
        EXPECT_EQ(fullPath(QString::fromUtf8(c.hint), QStringLiteral("/home/al")), QString::fromUtf8(c.shown))
            << c.hint;
    }
    // A home folder that already ends in a slash must not give "//x".
    EXPECT_EQ(fullPath(QStringLiteral("~/x"), QStringLiteral("/")), QStringLiteral("/x"));
    EXPECT_EQ(fullPath(QStringLiteral("~")), QDir::homePath());
}

// 8-bit channels of a colour given in fractions round either way.
bool within1(const QColor& actual, const QColor& expected) {
    // A fraction of 0.05 is 12.75 of 255, which becomes 12 or 13 depending on the rounding.
    return std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1 &&
           std::abs(actual.blue() - expected.blue()) <= 1;
}

TEST(SheetSurfaces, EachSchemeHasItsOpaqueGroundAndCardFill) {
    EXPECT_TRUE(within1(sheetBackground(ColorScheme::dark), QColor(13, 13, 13)));
    EXPECT_TRUE(within1(sheetBackground(ColorScheme::light), QColor(243, 245, 249)));
    EXPECT_TRUE(within1(sheetCardFill(ColorScheme::dark), QColor(32, 32, 32)));
    EXPECT_TRUE(within1(sheetCardFill(ColorScheme::light), QColor(249, 251, 253)));
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        // within1 does not look at alpha, so opacity needs its own check.
        EXPECT_EQ(sheetBackground(scheme).alpha(), 255);
        EXPECT_EQ(sheetCardFill(scheme).alpha(), 255);
    }
}

} // namespace
} // namespace quorvane::app
