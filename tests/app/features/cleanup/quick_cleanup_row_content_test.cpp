/*
 * Checks the values that a quick cleanup row is drawn from, without creating a widget: texts,
 * symbols, colours and column positions. Row content is computed from an action, a keeper id, a
 * method, the selected flag, a colour scheme and a home folder, all passed in, so each case
 * changes one input and compares the result. The column tests work out positions from a width
 * alone, first with exact numbers and then as rules over a range of widths. German texts are
 * checked under a fixed language.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "support/language_scope.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Builds a duplicate group with one target per path hint. The targets get the ids t0, t1 and so on
// by position, and the tests pass these as the keeper id.
NextBestAction groupWith(std::vector<std::string> hints) {
    NextBestAction action;
    action.id = "dup-1";
    action.title = "Doppelte Dateien";
    action.verificationKind = ActionVerificationKind::exactFile;
    action.savingsExpectedBytes = 2'000'000;
    // One copy is kept, so three hints give 2 affected items. The empty list needs its own case
    // because size() is unsigned and subtracting 1 from 0 would wrap around.
    action.affectedItems = std::int64_t(hints.empty() ? 0 : hints.size() - 1);
    for (std::size_t i = 0; i < hints.size(); ++i) {
        action.targets.push_back(ActionTarget{.id = "t" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = hints[i],
                                              .logicalBytes = 1'000'000,
                                              .affectedItems = 1});
    }
    return action;
}

// Reduces the keeper menu to its symbols in order, so that one comparison shows both which entry
// is checked and that no other one is.
std::vector<std::string> quickRowSymbolsOf(const QuickCleanupRowContent& row) {
    std::vector<std::string> out;
    for (const auto& item : row.keeperItems) out.push_back(item.symbol);
    return out;
}

TEST(QuickCleanupRowContent, NamesKeeperAndItemsFollowTheTargets) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    // Passed in explicitly, so expanding "~" gives the same paths on every machine.
    const std::string home = "/home/anna";
    struct Case {
        const char* name;
        std::vector<std::string> hints;
        std::string keeper;
        std::string groupName, keeperPath, countLine;
        std::vector<std::string> itemPaths, itemSymbols;
    };
    // The count line gives all copies and one fewer as removable, so 3 hints read "3 Kopien · 2
    // entfernbar", while an empty group stays at 0 and 0. A keeper id that matches no target still
    // shows the first target's path, but no menu entry gets the check mark. In the last case t1
    // picks the second path as keeper, the name still comes from the first target, and a bare "~"
    // becomes the home folder itself.
    const std::vector<Case> cases{
        {"no targets", {}, "", "Doppelte Dateien", "Kopie auswählen", "0 Kopien · 0 entfernbar", {}, {}},
        {"keeper id naming no target",
         {"/srv/a/film.mov", "/srv/b/film.mov"},
         "",
         "film.mov",
         "/srv/a/film.mov",
         "2 Kopien · 1 entfernbar",
         {"/srv/a/film.mov", "/srv/b/film.mov"},
         {"doc", "doc"}},
        {"home hints expanded, the name from the first target",
         {"~/Fotos/bild.heic", "~/Archiv/2024/bild-kopie.heic", "~"},
         "t1",
         "bild.heic",
         "/home/anna/Archiv/2024/bild-kopie.heic",
         "3 Kopien · 2 entfernbar",
         {"/home/anna/Fotos/bild.heic", "/home/anna/Archiv/2024/bild-kopie.heic", "/home/anna"},
         {"doc", "checkmark", "doc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = quickCleanupRowContent(groupWith(c.hints), c.keeper, CleanupExecutionMethod::moveToTrash, true,
                                                ColorScheme::light, home);
        EXPECT_EQ(row.groupName, c.groupName);
        EXPECT_EQ(row.selectedKeeperPath, c.keeperPath);
        EXPECT_EQ(row.countLine, c.countLine);
        std::vector<std::string> paths;
        for (const auto& item : row.keeperItems) paths.push_back(item.path);
        EXPECT_EQ(paths, c.itemPaths);
        EXPECT_EQ(quickRowSymbolsOf(row), c.itemSymbols);
    }
}

// The menu keeps its order whichever method is current; only the symbol at the current method's
// place turns into a check mark. For the symbolic link, for example, the symbols read trash,
// checkmark, trash.slash.
TEST(QuickCleanupRowContent, MethodsAlwaysOfferAllThreeInOrderWithTheCurrentChecked) {
    const NextBestAction action = groupWith({"/a/x", "/b/x"});
    struct Case {
        CleanupExecutionMethod method;
        std::string title, symbol;
        QColor color;
        std::vector<std::string> itemSymbols;
    };
    // Moving to the trash is shown in cyan, the other two methods share amber.
    const std::vector<Case> cases{
        {CleanupExecutionMethod::moveToTrash,
         "Papierkorb",
         "trash",
         AppTheme::cyan(),
         {"checkmark", "link", "trash.slash"}},
        {CleanupExecutionMethod::replaceWithSymbolicLink,
         "Symlink",
         "link",
         AppTheme::amber(),
         {"trash", "checkmark", "trash.slash"}},
        {CleanupExecutionMethod::deletePermanently,
         "Endgültig",
         "trash.slash",
         AppTheme::amber(),
         {"trash", "link", "checkmark"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto row = quickCleanupRowContent(action, "t0", c.method, true, ColorScheme::dark, "/home/anna");
        EXPECT_EQ(row.methodTitle, c.title);
        EXPECT_EQ(row.methodSymbol, c.symbol);
        EXPECT_EQ(row.methodColor, c.color);
        std::vector<std::string> titles, symbols;
        for (const auto& item : row.methodItems) {
            titles.push_back(item.title);
            symbols.push_back(item.symbol);
        }
        // The narrow label abbreviates the link method; its menu item spells it out.
        EXPECT_EQ(titles, (std::vector<std::string>{"Papierkorb", "Symbolischer Link", "Endgültig"}));
        EXPECT_EQ(symbols, c.itemSymbols);
    }
}

// Computes the same row twice per colour scheme, differing only in the selected flag, so each
// difference found comes from that flag.
TEST(QuickCleanupRowContent, AnUnselectedRowIsDimmedOnAFortyFivePercentFill) {
    const NextBestAction action = groupWith({"/a/x", "/b/x"});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const auto on = quickCleanupRowContent(action, "t0", CleanupExecutionMethod::moveToTrash, true, scheme, "/h");
        const auto off = quickCleanupRowContent(action, "t0", CleanupExecutionMethod::moveToTrash, false, scheme, "/h");
        EXPECT_EQ(on.opacity, 1.0);
        EXPECT_EQ(off.opacity, 0.62);
        EXPECT_EQ(on.fill, sheetCardFill(scheme));
        // rgb() leaves the alpha out, so this compares the base colour alone. The opacity of the
        // fill is checked separately below, with a tolerance because colour components are stored
        // rounded.
        EXPECT_EQ(off.fill.rgb(), sheetCardFill(scheme).rgb());
        EXPECT_NEAR(off.fill.alphaF(), 0.45, 0.005);
        EXPECT_EQ(on.checkboxSymbol, "checkmark.square.fill");
        EXPECT_EQ(on.checkboxColor, AppTheme::indigo());
        EXPECT_EQ(off.checkboxSymbol, "square");
        EXPECT_EQ(off.checkboxColor, secondaryForeground(scheme));
        // The accessible name tells what a click will do, not the current state: a selected row
        // offers to deselect it.
        EXPECT_EQ(on.checkboxAccessibleName, "Duplikatgruppe abwählen");
        EXPECT_EQ(off.checkboxAccessibleName, "Duplikatgruppe auswählen");
    }
}

// Selection and group are laid out from the left, savings and method from the right, and the
// keeper takes what remains between them. The expected values are written as sums so that each
// margin, width and gap of 12 can be seen.
TEST(QuickCleanupColumns, TitlesAndRowsShareWidthsAndTheRowsLieTenFurtherIn) {
    const auto titles = QuickCleanupColumns::titles(1080);
    const auto row = QuickCleanupColumns::row(1080);
    EXPECT_EQ(titles.selection.left, 22);
    EXPECT_EQ(titles.selection.width, 38);
    EXPECT_EQ(titles.group.left, 22 + 38 + 12);
    EXPECT_EQ(titles.group.width, 205);
    EXPECT_EQ(titles.keeper.left, 22 + 38 + 12 + 205 + 12);
    EXPECT_EQ(titles.savings.right(), 1080 - 22);
    EXPECT_EQ(titles.savings.width, 88);
    EXPECT_EQ(titles.method.width, 142);
    EXPECT_EQ(titles.method.right() + 12, titles.savings.left);
    EXPECT_EQ(titles.keeper.right() + 12, titles.method.left);
    // At 1080 this comes to 515: the keeper starts at 289 and ends at 804, 12 before the method
    // column at 816.
    EXPECT_EQ(titles.keeper.width, 1080 - 44 - 38 - 205 - 142 - 88 - 4 * 12);
    EXPECT_EQ(row.selection.left, titles.selection.left + 10);
    EXPECT_EQ(row.savings.right(), titles.savings.right() - 10);
    // The row is inset by 10 on both sides and the keeper column absorbs all of it, going from 515
    // to 495, so the other columns stay in line with the titles apart from the shift.
    EXPECT_EQ(row.keeper.width, titles.keeper.width - 20);
    // Too narrow a width leaves the keeper column empty, never negative.
    EXPECT_EQ(QuickCleanupColumns::titles(300).keeper.width, 0);
}

// At every width the columns follow each other 12 apart inside the margins, none reaching into the
// next; the group gives way before the keeper falls below its least width.
TEST(QuickCleanupColumns, NoColumnReachesIntoTheNextAtAnyWidth) {
    // Starts at 0 to include widths too small for any column; steps of 7 pass through the narrow,
    // the shrinking and the full layout.
    for (double width = 0; width <= 1400; width += 7) {
        SCOPED_TRACE(width);
        const auto c = QuickCleanupColumns::row(width);
        const QuickCleanupColumns::Column order[] = {c.selection, c.group, c.keeper, c.method, c.savings};
        for (const auto& column : order) EXPECT_GE(column.width, 0);
        // The small tolerance allows for floating-point rounding where columns meet.
        for (std::size_t i = 1; i < std::size(order); ++i) EXPECT_LE(order[i - 1].right(), order[i].left + 1e-9);
        const double inset = QuickCleanupColumns::kSideMargin + QuickCleanupColumns::kRowPadding;
        // Below this width the margins and the four gaps alone do not fit, so the right edge can
        // only be held from here on.
        if (width >= 2 * inset + 4 * QuickCleanupColumns::kSpacing) {
            EXPECT_LE(c.savings.right(), width - inset + 1e-9);
        }
        // What the group and keeper columns have between them decides which of the two rules below
        // applies.
        const double shared = c.group.width + c.keeper.width;
        if (shared >= QuickCleanupColumns::kGroupWidth + QuickCleanupColumns::kKeeperMinimumWidth) {
            EXPECT_EQ(c.group.width, QuickCleanupColumns::kGroupWidth);
        } else if (shared > 0) {
            // When there is too little for both, the two columns shrink in the fixed ratio of
            // their full and least widths. The check for a shared width above 0 keeps this from
            // dividing by zero.
            EXPECT_NEAR(c.keeper.width / shared,
                        QuickCleanupColumns::kKeeperMinimumWidth /
                            (QuickCleanupColumns::kGroupWidth + QuickCleanupColumns::kKeeperMinimumWidth),
                        1e-9);
        }
    }
}

// The first argument chooses the phase: true for the check before execution, false for the cleanup
// itself. The noun follows the total and not the number done, so 0 of 1 reads "0/1 Gruppe".
TEST(QuickCleanupProgressText, NumbersStandUngroupedInBothPhases) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    EXPECT_EQ(quickCleanupProgressText(true, 1200, 4000), "Prüfung vor Ausführung · 1200/4000 Gruppen");
    EXPECT_EQ(quickCleanupProgressText(false, 2, 4), "Bereinigung läuft · 2/4 Gruppen");
    EXPECT_EQ(quickCleanupProgressText(false, 0, 1), "Bereinigung läuft · 0/1 Gruppe");
    EXPECT_TRUE(quickCleanupSymlinkNote(1).starts_with("1 Gruppe verwendet einen symbolischen Link."));
    // The count stays "2000" even in German, where grouping would give "2.000", and the verb
    // changes to the plural with the noun.
    EXPECT_TRUE(quickCleanupSymlinkNote(2000).starts_with("2000 Gruppen verwenden symbolische Links."));
}

} // namespace
