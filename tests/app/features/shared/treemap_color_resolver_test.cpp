/*
 * Pins the colour a tile gets from its node in each colour mode. fileNamed builds a node with
 * little more than a name and a kind, a test then sets the field its mode reads, and colorOf
 * passes the node to TreemapColorResolver::color. Expected colours are mostly named theme colours,
 * so a change of the theme does not break the tests, while the hues of the extension mode are
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/design/app_theme.h"
#include "app/features/shared/treemap_color_resolver.h"

namespace quorvane::app {
namespace {

using AppTheme::TreemapPalette;

// Fields not set here keep their defaults, so a node has no duplicate summary and no folder match
// until a test adds one.
ScanNode fileNamed(const std::string& name, NodeKind kind = NodeKind::file) {
    ScanNode node;
    node.id = name;
    node.name = name;
    node.kind = kind;
    return node;
}

// Tests that are not about the palette leave it out and get opsCockpit.
QColor colorOf(const ScanNode& node, TreemapColorMode mode, TreemapPalette palette = TreemapPalette::opsCockpit) {
    return TreemapColorResolver::color(node, mode, palette);
}

TEST(TreemapColorResolver, ExtensionHueIgnoresCaseAndComesFromTheSeededHash) {
    struct Case {
        std::string name;
        NodeKind kind;
        int hue;
    };
    // The hues are written out as numbers, so a change to the hash or its seed fails here instead
    // of quietly recolouring every file type. Case does not matter, a symlink is coloured like a
    // file, and only the last suffix counts: "archive.tar.txt" gets the hue of "txt".
    for (const Case& c : {Case{"a.jpg", NodeKind::file, 330}, Case{"B.JPG", NodeKind::file, 330},
                          Case{"notes.txt", NodeKind::file, 129}, Case{"link.TXT", NodeKind::symlink, 129},
                          Case{"archive.tar.txt", NodeKind::file, 129}}) {
        SCOPED_TRACE(c.name);
        const QColor color = colorOf(fileNamed(c.name, c.kind), TreemapColorMode::fileExtension);
        EXPECT_EQ(color.hsvHue(), c.hue);
        // The fractions pass through QColor's integer channels and come back slightly off, so they
        // are compared with a tolerance.
        EXPECT_NEAR(color.hsvSaturationF(), 0.52, 0.002);
        EXPECT_NEAR(color.valueF(), 0.62, 0.002);
        EXPECT_EQ(color.alphaF(), 1.0f);
    }
}

TEST(TreemapColorResolver, ExtensionModeFallbacks) {
    // The kind decides before the name does: a folder called "photos.jpg" does not get the hue of
    // "jpg".
    EXPECT_EQ(colorOf(fileNamed("photos.jpg", NodeKind::directory), TreemapColorMode::fileExtension),
              AppTheme::treemapSlate());
    EXPECT_EQ(colorOf(fileNamed("free", NodeKind::capacityFree), TreemapColorMode::fileExtension),
              AppTheme::treemapSlate());
    // Three ways to have no extension: the only dot comes first, nothing follows the dot, or there
    // is no dot. Such files get steel, which sets them apart from the slate of nodes that are not
    // files.
    for (const char* name : {".bashrc", "a.", "Makefile"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(colorOf(fileNamed(name), TreemapColorMode::fileExtension), AppTheme::treemapSteel());
    }
}

TEST(TreemapColorResolver, SizeBandsUseAllocatedBytesOnly) {
    struct Case {
        std::int64_t allocated;
        QColor color;
    };
    // Each band includes its lower bound: 9,999,999,999 bytes are still steel and 10,000,000,000
    // are green. The bounds are decimal, at 10, 30, 60 and 120 billion, and a negative size falls
    // into the lowest band.
    for (const Case& c :
         {Case{-5, AppTheme::treemapSteel()}, Case{9'999'999'999, AppTheme::treemapSteel()},
          Case{10'000'000'000, AppTheme::treemapGreen()}, Case{30'000'000'000, AppTheme::treemapBlue()},
          Case{60'000'000'000, AppTheme::treemapIndigo()}, Case{119'999'999'999, AppTheme::treemapIndigo()},
          Case{120'000'000'000, AppTheme::treemapViolet()}}) {
        SCOPED_TRACE(c.allocated);
        ScanNode node = fileNamed("x.bin");
        node.sizes.allocatedBytes = c.allocated;
        // The logical size lies in the top band in every case, so a resolver that read it would
        // return violet throughout and fail each row but the last.
        node.sizes.logicalBytes = 500'000'000'000;
        EXPECT_EQ(colorOf(node, TreemapColorMode::size), c.color);
    }
}

TEST(TreemapColorResolver, DuplicateShareOpacity) {
    // Opacity stays at 0.835 up to 25 percent and then rises evenly to 1 at 100. 62.5 is halfway
    // between the two, which gives 0.835 + 0.165 / 2 = 0.9175. Shares above 100 are held at full
    // opacity.
    for (const auto& [percent, alpha] : {std::pair{0.0, 0.835}, std::pair{25.0, 0.835}, std::pair{62.5, 0.9175},
                                         std::pair{100.0, 1.0}, std::pair{250.0, 1.0}}) {
        SCOPED_TRACE(percent);
        ScanNode node = fileNamed("x");
        node.duplicate = DuplicateSummary{"g", 2, 10, percent};
        const QColor color = colorOf(node, TreemapColorMode::duplicateShare);
        EXPECT_NEAR(color.alphaF(), alpha, 0.0005);
        // rgb() leaves the alpha out, so the colour is compared apart from the opacity.
        EXPECT_EQ(color.rgb(), AppTheme::treemapPink().rgb());
    }
    // A node without a summary is not the same as one with a share of 0 percent: it is opaque
    // slate, not faint pink.
    const QColor none = colorOf(fileNamed("x"), TreemapColorMode::duplicateShare);
    EXPECT_EQ(none, AppTheme::treemapSlate());
    EXPECT_EQ(none.alphaF(), 1.0f);
}

TEST(TreemapColorResolver, KindRiskAndFolderTables) {
    const std::pair<NodeKind, QColor> kinds[] = {{NodeKind::volume, AppTheme::treemapIndigo()},
                                                 {NodeKind::directory, AppTheme::treemapBlue()},
                                                 {NodeKind::package, AppTheme::treemapViolet()},
                                                 {NodeKind::file, AppTheme::treemapGreen()},
                                                 {NodeKind::symlink, AppTheme::treemapAmber()},
                                                 {NodeKind::capacityFree, AppTheme::treemapSlate()},
                                                 {NodeKind::capacityPurgeable, AppTheme::treemapLime()},
                                                 {NodeKind::capacityUnattributed, AppTheme::treemapCoral()}};
    for (const auto& [kind, color] : kinds) {
        EXPECT_EQ(colorOf(fileNamed("n", kind), TreemapColorMode::ontology), color);
    }
    const std::pair<CleanupRisk, QColor> risks[] = {{CleanupRisk::nearZero, AppTheme::treemapGreen()},
                                                    {CleanupRisk::conditionalLow, AppTheme::treemapBlue()},
                                                    {CleanupRisk::review, AppTheme::treemapAmber()},
                                                    {CleanupRisk::protected_, AppTheme::treemapSlate()}};
    for (const auto& [risk, color] : risks) {
        ScanNode node = fileNamed("n");
        node.risk = risk;
        EXPECT_EQ(colorOf(node, TreemapColorMode::risk), color);
    }
    const std::pair<FolderMatchKind, QColor> matches[] = {
        {FolderMatchKind::exactDirectoryTree, AppTheme::treemapGreen()},
        {FolderMatchKind::containedExactTree, AppTheme::treemapBlue()},
        {FolderMatchKind::contentEquivalentDirectory, AppTheme::treemapViolet()},
        {FolderMatchKind::similarDirectory, AppTheme::treemapAmber()}};
    for (const auto& [kind, color] : matches) {
        ScanNode node = fileNamed("n", NodeKind::directory);
        // The summary has to exist before its kind can be set through the arrow.
        node.folderMatch = FolderMatchSummary{};
        node.folderMatch->kind = kind;
        EXPECT_EQ(colorOf(node, TreemapColorMode::folderEquivalence), color);
    }
    // A folder with a full duplicate share but no folder match stays slate, as this mode does not
    // fall back to the duplicate summary.
    ScanNode duplicateOnly = fileNamed("n", NodeKind::directory);
    duplicateOnly.duplicate = DuplicateSummary{"g", 2, 10, 100};
    EXPECT_EQ(colorOf(duplicateOnly, TreemapColorMode::folderEquivalence), AppTheme::treemapSlate());
}

TEST(TreemapColorResolver, OnlyTheCategoryModeFollowsThePalette) {
    ScanNode node = fileNamed("song.mp3");
    node.category = FileCategory::audio;
    EXPECT_EQ(colorOf(node, TreemapColorMode::category, TreemapPalette::klassisch), AppTheme::treemapIndigo());
    // Shows that the two palettes differ for this node. Without that, the equalities below would
    // hold even for a mode that does follow the palette.
    EXPECT_NE(colorOf(node, TreemapColorMode::category, TreemapPalette::tiefsee),
              colorOf(node, TreemapColorMode::category, TreemapPalette::klassisch));
    for (TreemapColorMode mode :
         {TreemapColorMode::fileExtension, TreemapColorMode::size, TreemapColorMode::ontology,
          TreemapColorMode::duplicateShare, TreemapColorMode::risk, TreemapColorMode::folderEquivalence}) {
        EXPECT_EQ(colorOf(node, mode, TreemapPalette::klassisch), colorOf(node, mode, TreemapPalette::tiefsee));
    }
}

} // namespace
} // namespace quorvane::app
