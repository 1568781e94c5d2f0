/*
 * Turns one duplicate group and the user's choices for it into the plain strings, symbols and
 * colours of a table row, and splits the table's width into its columns. The row builder calls the
 * small per-method helpers for title, symbol and colour, and sends each path through the same
 * display conversion, so label, tooltip and keeper menu agree. The texts at the end count either
 * groups or copies, with the noun following the number. Nothing here keeps state; a changed choice
 * means building the row anew.
 */
#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/core/shown_text.h"
#include "app/design/flattened_color.h"

#include "app/features/cleanup/cleanup_text.h"

#include <algorithm>
#include <filesystem>

#include <QDir>

#include "app/design/app_theme.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The hint is completed against the home folder first and only then made fit for display, so the
// marks that shownPath adds never enter the path arithmetic.
std::string shown(const std::string& hint, const std::string& home) {
    return shownPath(fullPath(QString::fromStdString(hint), QString::fromStdString(home)).toStdString());
}

// The order here is the order of the entries in the method menu.
constexpr CleanupExecutionMethod kMethods[] = {CleanupExecutionMethod::moveToTrash,
                                               CleanupExecutionMethod::replaceWithSymbolicLink,
                                               CleanupExecutionMethod::deletePermanently};

} // namespace

// At width 900 and inset 32 the inner width is 836. Less 48 for gaps and 268 for the fixed
// columns, 520 remain: the group takes 205 and the keeper 315. The last column then ends at 868,
// which is 900 less the inset.
QuickCleanupColumns QuickCleanupColumns::within(double width, double inset) {
    const double inner = std::max(0.0, width - 2 * inset);
    const double gaps = 4 * kSpacing;
    double selection = kSelectionWidth;
    double method = kMethodWidth;
    double savings = kSavingsWidth;
    // What the fixed columns leave, for the group and the keeper together.
    const double shared = inner - gaps - selection - method - savings;
    double group = kGroupWidth;
    if (shared < 0) {
        const double fixed = selection + method + savings;
        // With an inner width of 182, 134 remain after the gaps for 268 of fixed columns, so the
        // scale is 0.5 and they become 19, 71 and 44 wide. The clamp keeps the widths from turning
        // negative when even the gaps do not fit.
        const double scale = std::max(0.0, inner - gaps) / fixed;
        selection *= scale;
        method *= scale;
        savings *= scale;
        group = 0;
    } else if (shared < kGroupWidth + kKeeperMinimumWidth) {
        // For 292 left of the 365 wanted, the group gets 164 and the keeper 128. At exactly 365
        // this formula would give 205 as well, so the columns do not jump when the width crosses
        // the limit.
        group = shared * kGroupWidth / (kGroupWidth + kKeeperMinimumWidth);
    }
    // Where the fixed columns have shrunk, shared is negative and the group is 0; the clamp then
    // makes the keeper 0 too.
    const double keeper = std::max(0.0, shared - group);
    QuickCleanupColumns c;
    double x = inset;
    c.selection = {x, selection};
    x += selection + kSpacing;
    c.group = {x, group};
    x += group + kSpacing;
    c.keeper = {x, keeper};
    x += keeper + kSpacing;
    c.method = {x, method};
    x += method + kSpacing;
    c.savings = {x, savings};
    return c;
}

std::string quickCleanupMethodTitle(CleanupExecutionMethod method) {
    switch (method) {
    case CleanupExecutionMethod::moveToTrash:
        return cleanupText("Papierkorb");
    case CleanupExecutionMethod::replaceWithSymbolicLink:
        return cleanupText("Symlink");
    case CleanupExecutionMethod::deletePermanently:
        return cleanupText("Endgültig");
    }
    // The switch has no default: a value outside its three cases ends up here with an empty title.
    return {};
}

std::string quickCleanupMethodMenuTitle(CleanupExecutionMethod method) {
    if (method == CleanupExecutionMethod::replaceWithSymbolicLink) return cleanupText("Symbolischer Link");
    return quickCleanupMethodTitle(method);
}

std::string quickCleanupMethodSymbol(CleanupExecutionMethod method) {
    switch (method) {
    case CleanupExecutionMethod::moveToTrash:
        return "trash";
    case CleanupExecutionMethod::replaceWithSymbolicLink:
        return "link";
    case CleanupExecutionMethod::deletePermanently:
        return "trash.slash";
    }
    return {};
}

QColor quickCleanupMethodColor(CleanupExecutionMethod method) {
    // Both methods that bypass the plain move to the trash share the amber colour.
    return method == CleanupExecutionMethod::moveToTrash ? AppTheme::cyan() : AppTheme::amber();
}

QuickCleanupRowContent quickCleanupRowContent(const NextBestAction& action, const std::string& keeperTargetID,
                                              CleanupExecutionMethod method, bool selected, ColorScheme scheme,
                                              const std::string& home) {
    const std::string homeFolder = home.empty() ? QDir::homePath().toStdString() : home;
    QuickCleanupRowContent r;
    r.actionID = action.id;
    // A group without targets has no path to show, so its title fills both name and tooltip, and
    // the keeper field asks for a choice. This branch also keeps front() below from being called
    // on an empty list.
    if (action.targets.empty()) {
        r.groupName = shownLine(action.title);
        r.groupPath = r.groupName;
        r.selectedKeeperPath = cleanupText("Kopie auswählen");
    } else {
        r.groupPath = shown(action.targets.front().pathHint, homeFolder);
        // The name is cut from the path already made fit for display, so it carries the same marks
        // as the tooltip.
        r.groupName = std::filesystem::path(r.groupPath).filename().string();
        // An id that matches no target falls back to the first one, so the keeper field still
        // shows a path.
        const auto keeper = std::find_if(action.targets.begin(), action.targets.end(),
                                         [&](const ActionTarget& target) { return target.id == keeperTargetID; });
        r.selectedKeeperPath =
            shown((keeper == action.targets.end() ? action.targets.front() : *keeper).pathHint, homeFolder);
    }
    // The number of targets picks singular or plural and comes first; affectedItems is the second
    // figure. Three targets with two affected items read "3 Kopien · 2 entfernbar".
    r.countLine =
        groupedCountText("duplicates.removable", static_cast<std::int64_t>(action.targets.size()),
                         "%@ Kopie · %@ entfernbar", "%@ Kopien · %@ entfernbar", {groupedCount(action.affectedItems)});
    for (const ActionTarget& target : action.targets) {
        r.keeperItems.push_back(
            {target.id, shown(target.pathHint, homeFolder), target.id == keeperTargetID ? "checkmark" : "doc"});
    }
    r.methodTitle = quickCleanupMethodTitle(method);
    r.methodSymbol = quickCleanupMethodSymbol(method);
    r.methodColor = quickCleanupMethodColor(method);
    for (const CleanupExecutionMethod item : kMethods) {
        // The tick replaces the method's own symbol on the current method, so each menu entry
        // carries one symbol.
        r.methodItems.push_back(
            {item, quickCleanupMethodMenuTitle(item), item == method ? "checkmark" : quickCleanupMethodSymbol(item)});
    }
    r.savings = formatBytes(action.savingsExpectedBytes);
    r.selected = selected;
    r.checkboxSymbol = selected ? "checkmark.square.fill" : "square";
    r.checkboxColor = selected ? AppTheme::indigo() : secondaryForeground(scheme);
    r.checkboxAccessibleName = cleanupText(selected ? "Duplikatgruppe abwählen" : "Duplikatgruppe auswählen");
    r.fill = selected ? sheetCardFill(scheme) : withAlphaScaled(sheetCardFill(scheme), 0.45);
    r.opacity = selected ? 1.0 : 0.62;
    r.fieldFill = scheme == ColorScheme::dark ? QColor::fromRgbF(0.088f, 0.088f, 0.088f) : QColor(Qt::white);
    r.fieldOutline = scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
    return r;
}

std::string quickCleanupProgressText(bool preparing, std::int64_t completed, std::int64_t total) {
    // The noun follows the total, which the forms show second; both numbers stand ungrouped.
    const std::vector<FormatArgument> done = {std::to_string(completed)};
    // The count handed over is %1$@ and the extra argument %2$@. With 2 completed of 4, the count
    // is 4 and picks the plural, yet the text reads "2/4 Gruppen".
    return preparing ? countedText("cleanup.quick.preparing", total, "Prüfung vor Ausführung · %2$@/%1$@ Gruppe",
                                   "Prüfung vor Ausführung · %2$@/%1$@ Gruppen", done)
                     : countedText("cleanup.quick.running", total, "Bereinigung läuft · %2$@/%1$@ Gruppe",
                                   "Bereinigung läuft · %2$@/%1$@ Gruppen", done);
}

std::string quickCleanupPermanentWarning(std::int64_t copies) {
    // The verb changes along with the noun, so both whole sentences are given: 1 takes "wird", 0
    // and 2 take "werden".
    return countedText("cleanup.quick.permanent_warning", copies,
                       "%@ Kopie wird endgültig gelöscht — kein Papierkorb, keine Wiederherstellung",
                       "%@ Kopien werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung");
}

std::string quickCleanupSymlinkNote(std::int64_t count) {
    return countedText("cleanup.quick.link_note", count,
                       "%@ Gruppe verwendet einen symbolischen Link. Der bisherige Pfad bleibt erhalten, kann "
                       "aber mit Sandbox- oder Synchronisations-Apps inkompatibel sein.",
                       "%@ Gruppen verwenden symbolische Links. Die bisherigen Pfade bleiben erhalten, können "
                       "aber mit Sandbox- oder Synchronisations-Apps inkompatibel sein.");
}

} // namespace quorvane::app
