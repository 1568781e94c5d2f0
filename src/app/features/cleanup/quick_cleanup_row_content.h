#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>

#include "app/design/app_appearance.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The five columns of the quick cleanup table, shared by the column titles and the rows so that
// each row's field stands under its title: selection 38, group 205, keeper the rest, method 142,
// savings 88, 12 apart, inside side margins of 22; a row's columns lie another 10 further in.
// Where the keeper would get less than 160, the group gives way to it (the two share what is left
// in proportion); with no room even for the fixed columns, they shrink alike. No column ever
// reaches into the next.
struct QuickCleanupColumns {
    static constexpr double kSideMargin = 22;
    static constexpr double kRowPadding = 10;
    static constexpr double kSpacing = 12;
    static constexpr double kSelectionWidth = 38;
    static constexpr double kGroupWidth = 205;
    static constexpr double kKeeperMinimumWidth = 160;
    static constexpr double kMethodWidth = 142;
    static constexpr double kSavingsWidth = 88;

    // Left edge and width of each column.
    struct Column {
        double left = 0;
        double width = 0;
        double right() const noexcept { return left + width; }
    };
    Column selection, group, keeper, method, savings;

    // The columns across `width`, `inset` in from each side.
    static QuickCleanupColumns within(double width, double inset);
    // The column titles' columns: inside the side margins.
    static QuickCleanupColumns titles(double width) { return within(width, kSideMargin); }
    // A row's columns: inside the side margins and the row's padding.
    static QuickCleanupColumns row(double width) { return within(width, kSideMargin + kRowPadding); }
};

struct QuickCleanupKeeperItem {
    std::string targetID;
    std::string path;   // the full path, shown verbatim
    std::string symbol; // "checkmark" on the keeper, "doc" otherwise
};

struct QuickCleanupMethodItem {
    CleanupExecutionMethod method;
    std::string title;
    std::string symbol; // "checkmark" on the current method, else the method's own
};

// What one row shows, as plain values.
struct QuickCleanupRowContent {
    std::string actionID;
    std::string groupName;          // the first target's file name, else the title
    std::string groupPath;          // the first target's full path, else the title: the row's tooltip
    std::string countLine;          // "duplicates.removable"
    std::string selectedKeeperPath; // the keeper's full path, also the tooltip; "Kopie auswählen" without targets
    std::vector<QuickCleanupKeeperItem> keeperItems;
    std::string methodTitle;
    std::string methodSymbol;
    QColor methodColor;
    std::vector<QuickCleanupMethodItem> methodItems;
    std::string savings;
    bool selected = true;
    std::string checkboxSymbol;
    QColor checkboxColor;
    std::string checkboxAccessibleName;
    QColor fill;          // the card fill, at 45 % when unselected
    double opacity = 1.0; // 0.62 when unselected
    QColor fieldFill;     // the keeper and method fields
    QColor fieldOutline;
};

// The row's own short title, symbol and label colour of a method. The label is narrow, so the
// link method's title is abbreviated there ("Symb. Link"); its menu item spells it out.
std::string quickCleanupMethodTitle(CleanupExecutionMethod method);
std::string quickCleanupMethodMenuTitle(CleanupExecutionMethod method);
std::string quickCleanupMethodSymbol(CleanupExecutionMethod method);
QColor quickCleanupMethodColor(CleanupExecutionMethod method);

// One row from the group, its current keeper id and method and whether it is selected. `home`:
// the home folder for the display paths; empty: the user's.
QuickCleanupRowContent quickCleanupRowContent(const NextBestAction& action, const std::string& keeperTargetID,
                                              CleanupExecutionMethod method, bool selected, ColorScheme scheme,
                                              const std::string& home = {});

// The progress block's status line: "Prüfung vor Ausführung · 2/4 Gruppen" or "Bereinigung läuft · …".
std::string quickCleanupProgressText(bool preparing, std::int64_t completed, std::int64_t total);
// The symbolic-link note for `count` groups.
std::string quickCleanupSymlinkNote(std::int64_t count);
// The footer's warning for `copies` copies the selection deletes for good ("Endgültig").
std::string quickCleanupPermanentWarning(std::int64_t copies);

} // namespace quorvane::app
