/*
 * Turns the workspace view model into plain display data for the cleanup panel and the advisory
 * panel. Building the cleanup panel creates its section and action rows, or a status message when
 * nothing is executable, and ends by applying the selection. That last step works on finished
 * content and can be repeated by itself after a selection change, because each row keeps its
 * original texts beside the ones shown. Row builders also compose the screen reader text, and
 * small helpers supply row heights and shortened paths.
 */
#include "app/features/workspace/actions_panel_content.h"

#include "app/core/shown_text.h"
#include "app/features/shared/risk_badge.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/state/trash_scope.h"
#include "app/state/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/scan/scan_kpis.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::app {

namespace {

// A text written into the view: its German wording is key and fallback.
std::string localized(const char* german) { return QVStrings::text(german, german); }
// A text that reaches the view from elsewhere: shown through the table, unchanged otherwise. An
// action's title and summary are built around names: they are shown through `shownLine`.
std::string lookedUp(const std::string& text) { return QVStrings::text(text, text); }

// The parts a screen reader says, the empty ones left out.
std::string spoken(std::initializer_list<std::string> parts) {
    // The separator is written before a part, and just when something precedes it, so skipped
    // parts leave no stray commas: "A", "", "B" becomes "A, B".
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ", ";
        text += part;
    }
    return text;
}

// Every basis other than a logical overlap is captioned as an expected saving.
std::string savingsCaption(SavingsBasis basis) {
    return basis == SavingsBasis::logicalOverlap ? localized("logische Überschneidung")
                                                 : localized("erwartete Einsparung");
}

ActionPanelRow sectionHeader(const char* title, std::size_t count, const char* symbol, const NumberLocale& locale) {
    ActionPanelRow row;
    row.kind = ActionRowKind::sectionHeader;
    // Built from the symbol, so the identifier survives a change of title or count. Sections in
    // one list therefore need different symbols, or their rows would share an identifier and
    // ActionListModel::indexOf would find just the first.
    row.id = std::string("section:") + symbol;
    row.symbol = symbol;
    row.symbolTone = ActionTone::indigo;
    row.title = lookedUp(title);
    row.detail = locale.integer(std::int64_t(count), true);
    row.accessibleText = spoken({row.title, row.detail});
    return row;
}

ActionPanelRow duplicateRow(const NextBestAction& action, const NumberLocale& locale) {
    ActionPanelRow row;
    row.kind = ActionRowKind::duplicateFinding;
    row.id = action.id;
    // Copies verified as whole directories get the folder symbol; any other verification gets the
    // document symbol.
    row.symbol = action.verificationKind == ActionVerificationKind::exactDirectory ? "folder.on.folder" : "doc.on.doc";
    row.symbolTone = ActionTone::teal;
    row.title = shownLine(lookedUp(action.title));
    // The row shows a shortened form of the first few paths, while the help text carries the full
    // path hints of all targets.
    row.detail = targetSummary(action.targets);
    row.help = targetSummaryHelp(action.targets);
    row.savingsText = formatBytes(action.savingsExpectedBytes, locale);
    // Counts every target of the group, so a group with two targets reads as two copies.
    row.caption =
        QVStrings::plural("copies.count", std::int64_t(action.targets.size()), "%@ Kopie", "%@ Kopien", {}, locale);
    row.accessibleText = spoken({row.title, row.detail, row.savingsText, row.caption});
    // The row owns a copy of the action, so it does not depend on the list it was built from;
    // copies of the row share that one object.
    row.action = std::make_shared<const NextBestAction>(action);
    return row;
}

ActionPanelRow cleanupRow(const NextBestAction& action, const NumberLocale& locale) {
    ActionPanelRow row;
    row.kind = ActionRowKind::action;
    row.id = action.id;
    row.symbol = action.systemImage;
    // The symbol's colour follows the risk here, whereas duplicate and advisory rows use a fixed
    // tone.
    row.symbolTone = riskTone(action.risk);
    row.title = shownLine(lookedUp(action.title));
    row.detail = shownLine(lookedUp(action.summary));
    row.savingsText = formatBytes(action.savingsExpectedBytes, locale);
    row.caption = savingsCaption(action.savingsBasis);
    row.risk = action.risk;
    // Only the badge's text is used, so a fixed colour scheme is passed. The savings and their
    // caption are joined with a space and are heard as one part, without a comma between them.
    row.accessibleText = spoken(
        {row.title, riskBadge(action.risk, ColorScheme::light).text, row.detail, row.savingsText + " " + row.caption});
    row.action = std::make_shared<const NextBestAction>(action);
    return row;
}

// Why a row starts unselected: the action whose removal holds its targets, by its shown title.
std::string overlapNoteFor(const std::vector<NextBestAction>& actions, const std::string& outerID) {
    // The identifier stands in for the title when no action in the list carries it, so the note
    // still names something.
    std::string title = outerID;
    for (const NextBestAction& action : actions) {
        if (action.id == outerID) title = action.title;
    }
    // The outer title passes through the same lookup and line clean-up as the row titles, so the
    // note quotes it as the list shows it.
    return QVStrings::format("actions.overlap.note",
                             "Nicht vorausgewählt: liegt in \u201E%@\u201C – zusammen nicht ausführbar",
                             {shownLine(lookedUp(title))});
}

// Advisories carry no savings, caption, risk or checkbox name; those fields keep their defaults.
ActionPanelRow advisoryRow(const NextBestAction& action) {
    ActionPanelRow row;
    row.kind = ActionRowKind::advisory;
    row.id = action.id;
    row.symbol = action.systemImage;
    row.symbolTone = ActionTone::amber;
    row.title = shownLine(lookedUp(action.title));
    row.detail = shownLine(lookedUp(action.summary));
    row.accessibleText = spoken({row.title, row.detail});
    row.action = std::make_shared<const NextBestAction>(action);
    return row;
}

} // namespace

double rowHeight(const ActionPanelRow& row) noexcept {
    // The starting value covers a kind that matches none of the cases.
    double height = kActionRowHeight;
    switch (row.kind) {
    case ActionRowKind::sectionHeader:
        height = kSectionHeaderHeight;
        break;
    case ActionRowKind::duplicateFinding:
        height = kDuplicateRowHeight;
        break;
    case ActionRowKind::action:
        height = kActionRowHeight;
        break;
    case ActionRowKind::advisory:
        height = kAdvisoryRowHeight;
        break;
    }
    // The separator takes one extra unit below the row, so two rows of the same kind can differ in
    // height by 1. A change of `separatorAfter` therefore changes the row's size as well.
    return height + (row.separatorAfter ? 1 : 0);
}

double separatorInset(ActionRowKind kind) noexcept { return kind == ActionRowKind::advisory ? 46 : 47; }

// Names up to three targets by the last two components of their paths, joined by arrows, and gives
// the number of the remaining ones. No targets give an empty text.
std::string targetSummary(const std::vector<ActionTarget>& targets) {
    const std::size_t shown = std::min<std::size_t>(targets.size(), 3);
    std::string summary;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string& hint = targets[i].pathHint;
        // Views into the target's path hint, which outlives them because `hint` is a reference to
        // it.
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start <= hint.size()) {
            // When no slash is left, find returns npos and the minimum turns it into the end of
            // the text, so the last component is taken like the others.
            const std::size_t slash = std::min(hint.find('/', start), hint.size());
            // Empty stretches from a leading, doubled or trailing slash are dropped: "/a//b/"
            // yields "a" and "b".
            if (slash > start) pieces.emplace_back(hint.data() + start, slash - start);
            // After the last component this is one past the size, which ends the loop.
            start = slash + 1;
        }
        std::string label = hint;
        // "/a/b/c" becomes "b/c". With two components or fewer the hint stays whole, so "/a/b"
        // keeps its leading slash.
        if (pieces.size() > 2) {
            label = std::string(pieces[pieces.size() - 2]) + "/" + std::string(pieces.back());
        }
        if (i > 0) summary += " \u2194 ";
        summary += shownPath(label);
    }
    // Five targets show three labels followed by "  +2".
    if (targets.size() > shown) summary += "  +" + std::to_string(targets.size() - shown);
    return summary;
}

// One path per line, without a trailing line break. With no targets the text is empty, and
// ActionListModel then supplies no tooltip.
std::string targetSummaryHelp(const std::vector<ActionTarget>& targets) {
    std::string help;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) help += '\n';
        help += shownPath(targets[i].pathHint);
    }
    return help;
}

// An unset depth compares unequal to the text, so a missing setting does not count as display
// only.
bool isDisplayOnlyDepth(const std::optional<std::string>& depthRaw) noexcept { return depthRaw == "none"; }

// Picks the message for a panel without executable actions. The order of the branches matters: a
// running scan wins over everything, and the claim that no duplicates exist comes last, once the
// states in which it would be unfounded are ruled out.
ActionStatusContent deriveActionStatus(const WorkspaceViewModel& model, bool displayOnly, const NumberLocale& locale) {
    ActionStatusContent status;
    if (model.scanSession().isScanning()) {
        status.showsProgress = true;
        // Without a live count the title just says that the analysis is running; a count of zero
        // is still a value and is shown.
        if (const auto groups = model.scanSession().liveDuplicateGroups()) {
            status.title = QVStrings::plural("actions.groups_confirmed", *groups,
                                             "Analyse läuft · bereits %@ Duplikatgruppe bestätigt",
                                             "Analyse läuft · bereits %@ Duplikatgruppen bestätigt", {}, locale);
        } else {
            status.title = localized("Analyse läuft");
        }
        status.explanation =
            localized("Empfehlungen erscheinen, sobald Duplikat- und Ordnerprüfung abgeschlossen sind.");
    } else if (displayOnly && !model.scanSession().isAwaitingFirstScan()) {
        // Reached only after a first scan. Before one, the condition above fails even in
        // display-only mode, and the "no scan yet" message below is used.
        status.symbol = "chart.pie";
        status.symbolTone = ActionTone::secondary;
        status.title = localized("Nur-Anzeige-Modus");
        status.explanation = localized("Die Speicherbelegung ist vollständig erfasst. Für Duplikate und "
                                       "Bereinigungsvorschläge in den Einstellungen die Prüftiefe „Schnell“ "
                                       "wählen und erneut scannen.");
    } else if (model.scanSession().isAwaitingFirstScan()) {
        status.symbol = "folder.badge.plus";
        status.symbolTone = ActionTone::teal;
        status.title = localized("Noch kein Scan");
        status.explanation = localized("Oben einen Ordner oder ein Volume auswählen. Empfehlungen erscheinen erst "
                                       "nach lokaler Prüfung.");
    } else if (model.scanSession().scopeLiesInTrash()) {
        // A trash's contents are never copies to keep or remove: "no copies found" would be untrue.
        status.symbol = "trash";
        status.symbolTone = ActionTone::secondary;
        status.title = localized("Papierkorb als Bereich");
        status.explanation = localized("Inhalte eines Papierkorbs werden nicht als Kopien verglichen. Speicher gibt "
                                       "er erst frei, wenn er geleert wird.");
        // Its items are emptied only with the trash they lie in, as a whole and as it lists them: the
        // scan of the folder holding it offers that.
        if (const auto trash = enclosingTrashOf(model.scanSession().snapshot())) {
            // The parent folder of the trash is what the user is told to scan. If no enclosing
            // trash is found, the general explanation stands without this addition.
            const std::string holder(platform::deletingLastPathComponent(*trash));
            status.explanation +=
                " " + QVStrings::format("actions.trash_scope.empty_from",
                                        "Hier wird nichts einzeln entfernt: Ein Papierkorb wird nur als Ganzes "
                                        "geleert. Dafür \u201E%@\u201C scannen – dort steht \u201EPapierkorb "
                                        "leeren\u201C.",
                                        {shownPath(NativeFileScanner::pathHint(holder))}, locale);
        }
    } else {
        // One constant because the German sentence serves as both lookup key and fallback, and the
        // two must stay identical. The size limit is filled in from the constant for the smallest
        // file size, so text and limit cannot drift apart.
        static constexpr const char* kExplanation =
            "Die Prüfung ist abgeschlossen: In diesem Bereich gibt es keine byte-identischen Kopien ab %@.";
        status.symbol = "checkmark.shield";
        status.symbolTone = ActionTone::teal;
        status.title = localized("Keine exakten Duplikate gefunden");
        status.explanation = QVStrings::format(kExplanation, kExplanation,
                                               {formatBytes(kMinimumExactDuplicateFileSize, locale)}, locale) +
                             " " + NativeFileScanner::smallFilesSentence(locale);
    }
    return status;
}

// Builds the whole cleanup panel: fixed texts first, then either the status or the rows, and the
// selection at the end. Both ways out go through applySelection, which sets the button states and
// the selection summary.
CleanupActionsPanelContent deriveCleanupActionsPanel(const WorkspaceViewModel& model,
                                                     const std::optional<std::string>& depthRaw,
                                                     const NumberLocale& locale) {
    CleanupActionsPanelContent content;
    content.displayOnly = isDisplayOnlyDepth(depthRaw);
    content.title = localized("Bereinigungen");
    content.subtitle = content.displayOnly
                           ? localized("Nur-Anzeige-Modus — Duplikatsuche in den Einstellungen aktivierbar")
                           : localized("Geprüfte Aktionen auswählen und anschließend als Plan kontrollieren");
    content.allTitle = localized("Alle");
    content.noneTitle = localized("Keine");
    content.duplicateCleanupTitle = localized("Duplikate bereinigen");
    content.planTitle = localized("Plan prüfen");

    // Holds every action that can be ticked. It decides between rows and status, gives the count
    // for the "all" button, and later supplies the titles for overlap notes.
    const std::vector<NextBestAction> executable = model.actionSelection().executableActions();
    content.showsSelectionButtons = !executable.empty();
    // Has to be set before applySelection, which compares the selection's size with it.
    content.executableCount = executable.size();
    content.showsDuplicateCleanup = !model.actionSelection().duplicateCleanupActions().empty();

    if (executable.empty()) {
        content.status = deriveActionStatus(model, content.displayOnly, locale);
        // There are no rows to tick here, but the buttons still need their state: with nothing
        // selected, 0 of 0 leaves both disabled.
        applySelection(content, model, locale);
        return content;
    }
    // Maps the identifier of an action to that of the outer action whose removal already holds its
    // targets.
    const std::map<std::string, std::string>& overlapped = model.actionSelection().overlappedActions();
    const std::vector<NextBestAction> duplicates = model.actionSelection().duplicateFindingActions();
    const std::vector<NextBestAction> others = model.actionSelection().otherCleanupActions();
    // The extra two are the section headers.
    content.rows.reserve(duplicates.size() + others.size() + 2);
    // The checkboxes are set by applySelection below.
    if (!duplicates.empty()) {
        content.rows.push_back(
            sectionHeader("Identifizierte Duplikate", duplicates.size(), "square.on.square", locale));
        for (const NextBestAction& action : duplicates) {
            content.rows.push_back(duplicateRow(action, locale));
            // The last duplicate row gets a separator as well, unlike the last row of the cleanup
            // section below.
            content.rows.back().separatorAfter = true;
        }
    }
    if (!others.empty()) {
        // The word for "further" appears in the title just when a duplicate section stands above
        // this one.
        content.rows.push_back(sectionHeader(duplicates.empty() ? "Bereinigungen" : "Weitere Bereinigungen",
                                             others.size(), "checkmark.shield", locale));
        for (const NextBestAction& action : others) {
            content.rows.push_back(cleanupRow(action, locale));
            // Separators go between the rows, so the last one has none. The comparison is by
            // identifier, not by position.
            content.rows.back().separatorAfter = action.id != others.back().id;
        }
    }
    // Saves each row's own texts before applySelection overwrites the shown ones. Done after it,
    // an overlap note could be stored as the row's own detail and would stay there once the row is
    // selected.
    for (ActionPanelRow& row : content.rows) {
        row.ownDetail = row.detail;
        row.ownAccessibleText = row.accessibleText;
        if (const auto inner = overlapped.find(row.id); inner != overlapped.end())
            row.overlapNote = overlapNoteFor(executable, inner->second);
    }
    applySelection(content, model, locale);
    return content;
}

// Brings the buttons, summary and rows in line with the current selection. It reads the rows'
// saved texts, never the shown ones, so repeated calls do not pile up notes. The rows must already
// hold `ownDetail` and `ownAccessibleText`.
void applySelection(CleanupActionsPanelContent& content, const WorkspaceViewModel& model, const NumberLocale& locale) {
    const std::set<std::string>& selected = model.actionSelection().selectedActionIDs();
    // Compares sizes only, which relies on the selected identifiers being among the executable
    // ones. With five executable actions, three selected leave the button enabled and five disable
    // it.
    content.allEnabled = selected.size() != content.executableCount;
    content.noneEnabled = !selected.empty();
    // Cleared first, because the content may still carry the texts of an earlier selection.
    content.selectionSummary.reset();
    content.selectionNote.reset();
    if (!selected.empty()) {
        const SelectionSavings savings = model.actionSelection().selectedSavings();
        content.selectionSummary =
            QVStrings::format("actions.selection.summary", "%@ ausgewählt · %@ %@",
                              {locale.integer(std::int64_t(selected.size()), true), formatBytes(savings.bytes, locale),
                               model.actionSelection().selectedSavingsCaption()},
                              locale);
        // Derived from the same savings value as the summary, so both describe one state of the
        // selection.
        content.selectionNote = overlapNote(savings);
    }
    for (ActionPanelRow& row : content.rows) {
        // Section headers have no checkbox and keep their texts as built.
        if (row.kind != ActionRowKind::duplicateFinding && row.kind != ActionRowKind::action) continue;
        row.isSelected = selected.contains(row.id);
        // An unselected row that overlaps another shows the reason in place of its detail. Once
        // the user selects it, its own detail returns.
        row.detail = row.overlapNote && !row.isSelected ? *row.overlapNote : row.ownDetail;
        // The spoken text keeps the row's own wording and appends the note, so a listener loses
        // nothing that the note replaces on screen.
        row.accessibleText = row.overlapNote && !row.isSelected ? spoken({row.ownAccessibleText, *row.overlapNote})
                                                                : row.ownAccessibleText;
        if (row.kind == ActionRowKind::duplicateFinding) {
            // Names what pressing the checkbox will do, hence the opposite of its current state: a
            // selected row offers to deselect.
            row.checkboxName =
                row.isSelected ? localized("Duplikatgruppe abwählen") : localized("Duplikatgruppe auswählen");
        } else {
            row.checkboxName = row.isSelected ? localized("Aktion abwählen") : localized("Aktion auswählen");
        }
    }
}

// Builds the advisory panel. Its rows have no selection, so nothing has to be applied afterwards;
// an explanation for the empty list is set just when there are no rows.
AdvisoryPanelContent deriveAdvisoryPanel(const WorkspaceViewModel& model, bool includesColdData) {
    AdvisoryPanelContent content;
    content.title = localized("Hinweise");
    content.subtitle = localized("Einordnen und selbst entscheiden");
    content.adviceTitle = localized("KI-Berater");
    content.adviceBusy = model.advisor().isRequestingAIAdvice();
    content.settingsToolTip = localized("Hinweise konfigurieren");
    content.settingsAccessibleName = localized("Hinweise in den Einstellungen konfigurieren");
    // Whether archive hints for cold data belong to the list is decided in this call, so the rows
    // need no filtering here.
    const std::vector<NextBestAction> advisories = model.actionSelection().visibleAdvisoryActions(includesColdData);
    for (const NextBestAction& action : advisories) {
        content.rows.push_back(advisoryRow(action));
        // The last row has no separator, as nothing follows it.
        content.rows.back().separatorAfter = action.id != advisories.back().id;
    }
    if (content.rows.empty()) {
        // Before any scan there is nothing it could have found.
        const bool awaitingScan = model.scanSession().isAwaitingFirstScan();
        // Hidden cold data is named first, even before any scan, because the user can change that
        // setting. Next comes the missing scan, and only then the statement that the scan found
        // nothing to report.
        content.empty =
            !includesColdData
                ? AdvisoryEmptyState{"snowflake", localized("Kalte Daten ausgeblendet"),
                                     localized(
                                         "Optionale Archiv-Hinweise lassen sich in den Einstellungen einblenden.")}
            : awaitingScan ? AdvisoryEmptyState{"lightbulb", localized("Keine Hinweise"),
                                                QVStrings::text("advisories.empty.no_scan",
                                                                "Noch kein Scan gelaufen. Hinweise erscheinen, sobald "
                                                                "ein Bereich gescannt ist.")}
                           : AdvisoryEmptyState{"lightbulb", localized("Keine Hinweise"),
                                                localized("Der Scan hat aktuell nichts gefunden, das zusätzlich "
                                                          "eingeordnet werden muss.")};
    }
    return content;
}

} // namespace quorvane::app
