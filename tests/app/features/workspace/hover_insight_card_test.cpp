/*
 * Checks how deriveHoverCard turns a scanned node, a size basis, a preview switch, the home folder
 * and a number locale into the finished texts, symbols and colours of a hover card. Three small
 * builders supply a node and its optional duplicate and folder-match summaries; each test then
 * changes the fields it cares about before deriving. The expected strings are fixed German
 * wording, so a change of wording, rounding or separators shows up here. Detail rows are compared
 * as whole lists, which also catches a text too many.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/workspace/hover_insight_card.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {
namespace {

// Decimal separator first, grouping separator second: 3.0 MB reads "3,0 MB" and 1234 copies read
// "1.234 Kopien".
const NumberLocale kHoverCardGerman{",", "."};

// Leaves the file count, duplicate and folder match at their defaults, so a derived card shows the
// plain kind row until a test sets one of them. The id "n" matters to the piece test, where a part
// is matched to its node by id.
ScanNode hoverNode(NodeKind kind, FileCategory category, std::int64_t logical, std::int64_t allocated) {
    ScanNode node;
    node.id = "n";
    node.parentID = "root";
    node.name = "Name";
    node.pathHint = "~/Name";
    node.kind = kind;
    node.category = category;
    node.sizes.logicalBytes = logical;
    node.sizes.allocatedBytes = allocated;
    return node;
}

// The coverage is in percent, not a fraction: 12.5 comes out as "12,5 %". The shared bytes are
// fixed and read "4,2 MB", units being powers of 1000.
DuplicateSummary hoverDuplicate(std::int64_t copies, double covered) {
    DuplicateSummary duplicate;
    duplicate.groupID = "g";
    duplicate.copyCount = copies;
    duplicate.sharedBytes = 4'200'000;
    duplicate.coveredPercent = covered;
    return duplicate;
}

// The shared bytes differ from the duplicate's, 7,0 GB against 4,2 MB, so a node carrying both
// summaries shows which of them filled the row.
FolderMatchSummary hoverFolderMatch(double covered) {
    FolderMatchSummary match;
    match.groupID = "f";
    match.kind = FolderMatchKind::similarDirectory;
    match.sharedBytes = 7'000'000'000;
    match.sourceCoveredPercent = covered;
    return match;
}

// The size figure under each basis: only free space ignores the logical basis.
TEST(HoverInsightCard, SizeFigureFollowsTheBasisExceptForFreeSpace) {
    struct Case {
        NodeKind kind;
        TreemapSizeMode mode;
        std::int64_t displayed;
        std::string secondary;
    };
    // The two sizes differ so that a mixed-up basis cannot pass. The secondary text names the
    // basis of the main figure first and then gives the other size with its own basis.
    const std::int64_t logical = 3'000'000;
    const std::int64_t allocated = 5'000'000;
    const std::vector<Case> cases = {
        {NodeKind::capacityFree, TreemapSizeMode::logical, allocated, "physisch · 3,0 MB logisch"},
        {NodeKind::capacityPurgeable, TreemapSizeMode::logical, logical, "logisch · 5,0 MB physisch"},
        {NodeKind::capacityUnattributed, TreemapSizeMode::logical, logical, "logisch · 5,0 MB physisch"},
        {NodeKind::file, TreemapSizeMode::logical, logical, "logisch · 5,0 MB physisch"},
        {NodeKind::file, TreemapSizeMode::physical, allocated, "physisch · 3,0 MB logisch"},
        {NodeKind::capacityFree, TreemapSizeMode::physical, allocated, "physisch · 3,0 MB logisch"},
    };
    for (const Case& c : cases) {
        // The category stays the same in all rows, free space included, so the outcome can depend
        // on nothing but kind and basis.
        const HoverCardContent card = deriveHoverCard(hoverNode(c.kind, FileCategory::other, logical, allocated),
                                                      c.mode, false, "/home/u", kHoverCardGerman);
        EXPECT_EQ(card.displayedBytes, c.displayed) << int(c.kind);
        // The text must be the displayed bytes in the caller's locale; the number itself was
        // pinned one line before.
        EXPECT_EQ(card.sizeText, formatBytes(c.displayed, kHoverCardGerman));
        EXPECT_EQ(card.secondarySizeText, c.secondary) << int(c.kind);
    }
}

TEST(HoverInsightCard, DetailRowTakesTheFirstVariantThatApplies) {
    // Folder match and duplicate: only the teal folder row, whatever the match's kind.
    ScanNode both = hoverNode(NodeKind::directory, FileCategory::photos, 10, 10);
    // Folder overlap is rounded to whole percent, 37.6 becoming "38 %", whereas the duplicate row
    // keeps its fraction digit.
    both.folderMatch = hoverFolderMatch(37.6);
    // Both summaries are set to test precedence: neither the 3 copies nor the 12,5 % may turn up
    // in the row.
    both.duplicate = hoverDuplicate(3, 12.5);
    HoverCardContent card = deriveHoverCard(both, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detail, HoverCardContent::Detail::folderMatch);
    EXPECT_EQ(card.tint, HoverDetailTint::teal);
    EXPECT_EQ(card.detailSymbol, "folder.fill");
    EXPECT_EQ(card.detailTitle, "Exakt gleicher Ordnerbaum");
    EXPECT_EQ(card.detailTexts, (std::vector<std::string>{"38 % Überschneidung", "7,0 GB"}));
    EXPECT_EQ(hoverDetailColor(card.tint, ColorScheme::light), AppTheme::teal());

    // A duplicate: magenta, grouped copies, one fraction digit.
    ScanNode copy = hoverNode(NodeKind::file, FileCategory::photos, 10, 10);
    // Four digits are needed for the grouping separator to show at all.
    copy.duplicate = hoverDuplicate(1234, 12.5);
    card = deriveHoverCard(copy, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detail, HoverCardContent::Detail::duplicate);
    EXPECT_EQ(card.tint, HoverDetailTint::magenta);
    EXPECT_EQ(card.detailSymbol, "square.on.square");
    EXPECT_EQ(card.detailTitle, "1.234 Kopien");
    EXPECT_EQ(card.detailTexts, (std::vector<std::string>{"12,5 % der Kachel", "4,2 MB"}));

    // Free space: its own row in the scheme's colours, never the kind row.
    card = deriveHoverCard(hoverNode(NodeKind::capacityFree, FileCategory::freeSpace, 1, 1), TreemapSizeMode::logical,
                           false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detail, HoverCardContent::Detail::freeSpace);
    EXPECT_EQ(card.detailTitle, "Verfügbarer Speicher");
    EXPECT_EQ(card.detailTexts, (std::vector<std::string>{"Am rechten Rand angeordnet", "Kein gescannter Inhalt"}));
    // QColor compares exactly, without a tolerance, so the expected colours are built from the
    // same fractions.
    EXPECT_EQ(hoverDetailColor(card.tint, ColorScheme::light), QColor::fromRgbF(0.24f, 0.28f, 0.35f));
    EXPECT_EQ(hoverDetailColor(card.tint, ColorScheme::dark), QColor::fromRgbF(0.80f, 0.84f, 0.90f));

    // A file of count 0: "Datei" with its symbol, no count, the hint always.
    ScanNode file = hoverNode(NodeKind::file, FileCategory::documents, 10, 10);
    card = deriveHoverCard(file, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detail, HoverCardContent::Detail::kind);
    EXPECT_EQ(card.tint, HoverDetailTint::none);
    // No value means that the kind row brings no colour of its own and the caller has to choose
    // one.
    EXPECT_EQ(hoverDetailColor(card.tint, ColorScheme::dark), std::nullopt);
    EXPECT_EQ(card.detailSymbol, "doc.fill");
    EXPECT_EQ(card.detailTitle, "Datei");
    // A file has no sub-tiles: its hint fits a file.
    EXPECT_EQ(card.detailTexts, (std::vector<std::string>{"Rechtsklick zeigt die Aktionen zur Datei"}));
    // The flag refers to the last entry of the detail texts, here the hint, which is also the sole
    // entry because a count of 0 is left out.
    EXPECT_TRUE(card.lastTextIsSecondary);
    // The icon follows the category, a document, while the detail symbol above follows the kind, a
    // file.
    EXPECT_EQ(card.iconSymbol, "doc.text.fill");

    // From one file on, the grouped count.
    ScanNode folder = hoverNode(NodeKind::package, FileCategory::applications, 10, 10);
    // With a count present, it goes in front of the hint and the hint stays last.
    folder.fileCount = 12'345;
    card = deriveHoverCard(folder, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detailTitle, "Paket");
    EXPECT_EQ(card.detailSymbol, "shippingbox.fill");
    EXPECT_EQ(card.detailTexts, (std::vector<std::string>{"12.345 Dateien", "Unterkacheln mit der Maus prüfen"}));
}

// A roll-up is no folder: its card names it as what the scan did not record one by one. Given the
// piece of it a type view hovers, the card gives that piece's bytes and files and the roll-up's total;
// a folder's piece keeps the folder's kind.
TEST(HoverInsightCard, ARollUpsCardNamesWhatItIsAndItsPieces) {
    // Logical and allocated totals differ, so the "insgesamt" figure reveals which basis it was
    // taken from: 501 KB logical, 600 KB physical.
    ScanNode rollUp = hoverNode(NodeKind::rollUp, FileCategory::other, 501'000, 600'000);
    // The parts below carry this id; a part with another id is ignored.
    rollUp.id = "aggregate-n";
    rollUp.fileCount = 853'242;
    HoverCardContent card = deriveHoverCard(rollUp, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.detailTitle, "nicht einzeln erfasst");
    EXPECT_EQ(card.detailSymbol, "square.stack.3d.down.right");
    EXPECT_EQ(card.iconSymbol, "square.stack.3d.down.right");
    EXPECT_EQ(card.detailTexts,
              (std::vector<std::string>{"853.242 Dateien", "Zusammengefasst – lässt sich nicht öffnen"}));

    struct Case {
        const char* what;
        ScanNode node;
        NodePart part;
        TreemapSizeMode mode;
        std::string size, secondary, title;
        std::vector<std::string> texts;
    };
    // Keeps the builder's id "n", which the folder piece names. Its 40 files must not appear on
    // the piece's card, since the piece gives no count.
    ScanNode folder = hoverNode(NodeKind::directory, FileCategory::other, 9'000, 12'000);
    folder.fileCount = 40;
    // A piece's bytes replace the main figure and its category opens the secondary text, before
    // the node's total. Without a category the piece is called "nicht einzeln erfasst". Its own
    // file count is shown, 2 instead of 853.242, and a count of 0 or none drops that text, leaving
    // the hint alone.
    const std::vector<Case> cases = {
        {"video piece",
         rollUp,
         {"aggregate-n", FileCategory::video, 181'000, 2},
         TreemapSizeMode::logical,
         "181 KB",
         "Video · insgesamt 501 KB",
         "nicht einzeln erfasst",
         {"2 Dateien", "Zusammengefasst – lässt sich nicht öffnen"}},
        {"unlisted piece, physical",
         rollUp,
         {"aggregate-n", std::nullopt, 4'000, 0},
         TreemapSizeMode::physical,
         "4,0 KB",
         "nicht einzeln erfasst · insgesamt 600 KB",
         "nicht einzeln erfasst",
         {"Zusammengefasst – lässt sich nicht öffnen"}},
        {"folder piece",
         folder,
         {"n", FileCategory::documents, 3'000, std::nullopt},
         TreemapSizeMode::logical,
         "3,0 KB",
         "Dokumente · insgesamt 9,0 KB",
         "Ordner",
         {"Unterkacheln mit der Maus prüfen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card = deriveHoverCard(c.node, c.mode, false, "/home/u", kHoverCardGerman, c.part);
        // The piece's bytes are taken as they are under either basis; the mode decides just the
        // total beside them.
        EXPECT_EQ(card.displayedBytes, c.part.bytes);
        EXPECT_EQ(card.sizeText, c.size);
        EXPECT_EQ(card.secondarySizeText, c.secondary);
        EXPECT_EQ(card.detailTitle, c.title);
        EXPECT_EQ(card.detailTexts, c.texts);
    }
    // A part of another node is not this node's.
    card = deriveHoverCard(rollUp, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman,
                           NodePart{"other", FileCategory::video, 1, 1});
    // The card falls back to the whole node's logical size instead of the foreign part's 1 byte.
    EXPECT_EQ(card.displayedBytes, 501'000);
}

// The derivation takes no palette, so the icon colour cannot follow the one chosen for the
// treemap.
TEST(HoverInsightCard, IconIsAFolderForFoldersAndAlwaysInClassicColours) {
    // A photos folder shows the folder symbol; the tint stays Klassisch whatever the palette.
    const ScanNode photos = hoverNode(NodeKind::directory, FileCategory::photos, 1, 1);
    HoverCardContent card = deriveHoverCard(photos, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.iconSymbol, "folder.fill");
    EXPECT_EQ(card.iconColor, AppTheme::treemapPink());
    const ScanNode video = hoverNode(NodeKind::file, FileCategory::video, 1, 1);
    card = deriveHoverCard(video, TreemapSizeMode::logical, false, "/home/u", kHoverCardGerman);
    EXPECT_EQ(card.iconSymbol, "film.fill");
    EXPECT_EQ(card.iconColor, AppTheme::categoryColor(FileCategory::video, AppTheme::TreemapPalette::klassisch));
    // Guards the check before it: were the two palettes to agree on video, that check would hold
    // for either of them.
    EXPECT_NE(card.iconColor, AppTheme::categoryColor(FileCategory::video, AppTheme::TreemapPalette::tiefsee));
    // Name and path hint are passed on unchanged; the "~" is expanded for the preview path, not
    // for the text shown.
    EXPECT_EQ(card.name, "Name");
    EXPECT_EQ(card.pathHint, "~/Name");
}

TEST(HoverInsightCard, PreviewOnlyForAbsoluteMediaFilesWithPreviewsOn) {
    struct Case {
        std::string hint;
        NodeKind kind;
        bool showsPreview;
        std::optional<std::string> path;
    };
    // A leading "~" is replaced by the home folder, giving /home/u/a.jpg. A relative hint yields
    // no path, as there is no folder to resolve it against. The first and last rows differ in the
    // switch alone.
    const std::vector<Case> cases = {
        {"/a.jpg", NodeKind::file, true, "/a.jpg"},      {"~/a.jpg", NodeKind::file, true, "/home/u/a.jpg"},
        {"a.jpg", NodeKind::file, true, std::nullopt},   {"/Fotos", NodeKind::directory, true, std::nullopt},
        {"/a.jpg", NodeKind::file, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // All rows are photos, the directory too, so the category never is the reason for a
        // missing preview here.
        ScanNode node = hoverNode(c.kind, FileCategory::photos, 1, 1);
        node.pathHint = c.hint;
        EXPECT_EQ(
            deriveHoverCard(node, TreemapSizeMode::logical, c.showsPreview, "/home/u", kHoverCardGerman).previewPath,
            c.path)
            << c.hint;
    }
    // A file of another category never previews.
    ScanNode archive = hoverNode(NodeKind::file, FileCategory::archives, 1, 1);
    // The path is absolute and previews are on, which leaves the category as the one reason to
    // refuse.
    archive.pathHint = "/a.zip";
    EXPECT_EQ(deriveHoverCard(archive, TreemapSizeMode::logical, true, "/home/u", kHoverCardGerman).previewPath,
              std::nullopt);
}

} // namespace
} // namespace quorvane::app
