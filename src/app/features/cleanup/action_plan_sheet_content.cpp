/*
 * Turns the state of an action plan sheet into plain display content and computes where its
 * header, metric tiles and footer go. ActionPlanSheetInput::of first copies what is needed out of
 * the live state. actionPlanSheetContent then builds texts, colours and button states from that
 * copy alone, apart from the home folder, which is looked up when the input carries none. The
 * sheet passes through three stages, decided by whether a plan and then a journal exist: prepare,
 * execute, close. The layout functions at the end are pure arithmetic on sizes the caller has
 * measured.
 */
#include "app/features/cleanup/action_plan_sheet_content.h"

#include "app/core/shown_text.h"
#include "app/features/cleanup/cleanup_text.h"

#include <algorithm>

#include <QDir>

#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/removed_space_text.h"
#include "app/features/cleanup/trash_emptying.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// A localisable literal: the German text is its own key.
QColor riskColor(CleanupRisk risk, ColorScheme scheme) {
    // The protected case leaves the switch and shares the neutral grey below, so a protected item
    // carries no signal colour.
    switch (risk) {
    case CleanupRisk::nearZero:
        return AppTheme::teal();
    case CleanupRisk::conditionalLow:
        return AppTheme::cyan();
    case CleanupRisk::review:
        return AppTheme::amber();
    case CleanupRisk::protected_:
        break;
    }
    return secondaryForeground(scheme);
}

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

using EffectKind = CleanupRunEffect::Kind;

// Separates removing a folder from choosing among copies. Target rows depend on it, because a
// reclaimable folder has no copy to keep.
bool isReclaimable(const NextBestAction& action) {
    return action.verificationKind == ActionVerificationKind::reclaimableDirectory;
}

// Asks about the effect of the run, not the chosen method. Button, confirmation and outcome texts
// all branch on this one test, so they agree with each other.
bool empties(const ActionPlanSheetInput& input) { return input.effect.kind == EffectKind::trashEmptied; }

// The wording that follows from what the run does: the one place that maps the effect to text.
struct EffectWording {
    // These are untranslated literals. Each user passes its field through cleanupText, so a new
    // field has to be translated where it is read.
    const char* targetsHeading;
    const char* targetTag; // for a reclaimable folder's row
    const char* acknowledgement;
    const char* footerNote;
};

// Both folder effects share one wording because either way the folder goes to the trash with its
// contents. Only the emptying speaks of a final deletion.
EffectWording effectWording(const CleanupRunEffect& effect) {
    switch (effect.kind) {
    case EffectKind::trashEmptied:
        return {"Zu leerender Papierkorb", "LEEREN",
                "Ich habe den Papierkorb geprüft und verstehe, dass sein Inhalt endgültig gelöscht wird – ohne "
                "Wiederherstellung.",
                "Die Ausführung wird protokolliert. Endgültig gelöschte Elemente lassen sich nicht wiederherstellen."};
    case EffectKind::folderLeaves:
    case EffectKind::holdsTrash:
        return {"Zu bereinigender Ordner", "ENTFERNEN",
                "Ich habe den Ordner geprüft und verstehe, dass er mit seinem Inhalt in den Papierkorb verschoben "
                "wird.",
                "Die Ausführung wird protokolliert und verwendet den Papierkorb des Volumes."};
    case EffectKind::copiesLeave:
        break;
    }
    // The copies wording stands after the switch, so the function returns a complete set for every
    // value. Its tag is not shown for copies: targetRow reads targetTag for reclaimable folders
    // alone.
    return {"Beizubehaltende Kopie auswählen", "",
            "Ich habe die beizubehaltende Kopie geprüft und verstehe, dass die bestätigten Kopien ihre bisherigen "
            "Pfade verlassen.",
            "Die Ausführung wird protokolliert und verwendet den Papierkorb des Volumes."};
}

} // namespace

// Takes a snapshot, so the content can be built and compared without the state object. The home
// folder is not set here; fillTargets falls back to the user's own when it is empty.
ActionPlanSheetInput ActionPlanSheetInput::of(const ActionPlanSheetState& state) {
    ActionPlanSheetInput input;
    input.action = state.action();
    input.keeperTargetID = state.keeperTargetID();
    // Without a plan, hasPlan and the plan figures keep their defaults, and the rest of the
    // content treats the sheet as not yet prepared.
    if (const auto& plan = state.preparedPlan()) {
        input.hasPlan = true;
        input.planOperationCount = plan->operations.size();
        // The confirmation is optional within a plan. Without one, preparedSpace stays unset and
        // the space figures have to come from the action.
        if (plan->confirmation) input.preparedSpace = plan->confirmation->space;
        if (plan->confirmation && plan->confirmation->linksUnsupportedOn)
            input.linkRefusal = plan->methodRefusal(CleanupExecutionMethod::replaceWithSymbolicLink);
        // These notices belong to the plan and not to its confirmation, so they are read even when
        // there is no confirmation.
        input.staysNotices = plan->staysNotices();
    }
    input.effect = state.runEffect();
    input.offeredMethods = state.offeredMethods();
    input.noMethodReason = state.noMethodReason();
    input.verifyChecksumsOnExecution = state.verifyChecksumsOnExecution();
    input.isPreparing = state.isPreparing();
    input.preparationError = state.preparationError();
    input.executionMethod = state.executionMethod();
    input.understandsExecution = state.understandsExecution();
    input.isExecuting = state.isExecuting();
    input.executionJournal = state.executionJournal();
    // The removed figures need both sides: the plan says what each operation covered, the journal
    // what became of it. If either is missing they keep their defaults.
    if (const auto& plan = state.preparedPlan(); plan && input.executionJournal) {
        const RemovedFigures removed = removedFigures(*plan, *input.executionJournal);
        input.removedFiles = removed.files;
        input.removedBytes = removed.removed.bytes;
        input.removedKeptByLinksBytes = removed.removed.keptByLinksBytes;
        input.removedKeptBySharedBlocksBytes = removed.removed.keptBySharedBlocksBytes;
        const auto& entries = input.executionJournal->entries;
        // An entry with an error message is an item that stayed. With five entries of which two
        // carry an error, removedItems is 3, while the journal still has five entries.
        input.removedItems = std::count_if(entries.begin(), entries.end(),
                                           [](const CleanupJournalEntry& entry) { return !entry.errorMessage; });
    }
    // The helper takes a list of journals, so this single one is wrapped. It needs no plan and
    // therefore stands outside the block above.
    if (input.executionJournal) input.keptOtherFileSystems = app::keptOtherFileSystems({*input.executionJournal});
    input.wasRefused = state.wasRefused();
    input.keeperChoiceEnabled = state.keeperChoiceEnabled();
    input.methodChoiceEnabled = state.methodChoiceEnabled();
    input.preparedSummary = state.preparedSummary();
    return input;
}

// Roughly 255, 59, 48 in 8-bit channels. It does not depend on the colour scheme, unlike the
// secondary foreground used elsewhere here.
QColor actionPlanDestructiveTint() { return QColor::fromRgbF(1.0f, 0.231f, 0.188f); }

// The file count selects the singular or plural form and fills the first placeholder; the
// formatted byte size fills the second. Both forms must keep that order.
std::string permanentRemovalWarning(std::int64_t files, std::int64_t bytes) {
    return groupedCountText("cleanup.permanent.files_warning", files,
                            "%@ Datei · %@ wird endgültig gelöscht — kein Papierkorb, keine Wiederherstellung",
                            "%@ Dateien · %@ werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung",
                            {formatBytes(bytes)});
}

namespace {

void fillHeader(ActionPlanSheetContent& c, const ActionPlanSheetInput& input, ColorScheme scheme) {
    const NextBestAction& action = input.action;
    c.symbol = action.systemImage;
    c.symbolColor = riskColor(action.risk, scheme);
    // The stored title and summary are built around names: they are marked here, for the screen.
    c.title = shownLine(QVStrings::text(action.title, action.title));
    // The lookup comes before the marking: the stored text is itself the key, so a text already
    // altered by shownLine would no longer match its entry.
    c.summary = shownLine(QVStrings::text(action.summary, action.summary));
    // Checksums compare copies with each other, so the switch is shown for the two file kinds and
    // hidden for a folder. The label and value are filled in either case.
    c.showsChecksumSwitch = action.verificationKind == ActionVerificationKind::exactFile ||
                            action.verificationKind == ActionVerificationKind::probableFile;
    c.checksumOn = input.verifyChecksumsOnExecution;
    c.checksumLabel = cleanupText("Byte-genaue Prüfung (SHA-256) bei Ausführung");
    // The switch decides only whether copies already hashed whole are read again: a group that only
    // matched by size and samples is proved byte for byte whatever it says.
    if (action.verificationKind == ActionVerificationKind::probableFile && !input.verifyChecksumsOnExecution) {
        // Set only while the switch is off, when the user could otherwise believe that this group
        // will skip the full comparison.
        c.samplingNote = cleanupText("Diese Gruppe wurde nur über Größe und Stichproben verglichen und wird deshalb "
                                     "immer vollständig byte-genau (SHA-256) geprüft.");
    }
    c.closeAccessibleName = cleanupText("Schließen");
}

// Fills exactly four slots, matching the four columns of actionPlanMetricRowLayout. A further
// metric would need both to change.
void fillMetrics(ActionPlanSheetContent& c, const NextBestAction& action) {
    const bool overlap = action.savingsBasis == SavingsBasis::logicalOverlap;
    c.metrics[0] = {overlap ? "Logische Überschneidung" : "Erwartet", formatBytes(action.savingsExpectedBytes)};
    // For a logical overlap only the lower bound is given, under a label that says so. Otherwise
    // both bounds are joined by an en dash, as in "1 GB–3 GB".
    c.metrics[1] = {overlap ? "Physische Untergrenze" : "Spanne",
                    overlap ? formatBytes(action.savingsLowerBoundBytes)
                            : formatBytes(action.savingsLowerBoundBytes) + "\u2013" +
                                  formatBytes(action.savingsUpperBoundBytes)};
    c.metrics[2] = {"Elemente", groupedCount(action.affectedItems)};
    c.metrics[3] = {"Methode", action.method};
}

void fillSteps(ActionPlanSheetContent& c, const NextBestAction& action) {
    c.stepsHeading = cleanupText("Konkreter Aktionsplan");
    for (std::size_t i = 0; i < action.steps.size(); ++i) {
        const ActionPlanStep& step = action.steps[i];
        ActionPlanStepRow row;
        row.id = step.id;
        // Steps are counted from 1 for the reader, so index 0 shows as 1. The cast gives the
        // 64-bit value that %lld stands for, and the digits follow the current number locale.
        row.number = QVStrings::substitute(QVStrings::text("%lld", "%lld"), {static_cast<std::int64_t>(i + 1)},
                                           NumberLocale::current());
        row.title = QVStrings::text(step.title, step.title);
        row.detail = QVStrings::text(step.detail, step.detail);
        row.isSafetyGate = step.isSafetyGate;
        row.color = step.isSafetyGate ? AppTheme::amber() : AppTheme::indigo();
        // Ordinary steps keep an unset tag; the badge and the amber colour go together and mark a
        // safety gate.
        if (step.isSafetyGate) row.tag = cleanupText("SICHERHEITSPRÜFUNG");
        c.steps.push_back(std::move(row));
    }
}

ActionPlanTargetRow targetRow(const ActionPlanSheetInput& input, const ActionTarget& target, const std::string& home,
                              ColorScheme scheme) {
    ActionPlanTargetRow row;
    row.id = target.id;
    // The path hint is first expanded against the home folder and only then marked for display.
    // The result is for reading and must not be used to open the file.
    row.path = shownPath(fullPath(QString::fromStdString(target.pathHint), QString::fromStdString(home)).toStdString());
    row.countLine = groupedCountText("files.size.summary", target.affectedItems, "%@ Datei · %@", "%@ Dateien · %@",
                                     {formatBytes(target.logicalBytes)});
    // A reclaimable folder is removed, never kept: its row says so, whatever target is "chosen".
    if (isReclaimable(input.action)) {
        // This case is tested before the keeper, because a reclaimable folder may also be the
        // chosen target and would otherwise be labelled as kept.
        row.symbol = "folder.badge.minus";
        row.symbolColor = AppTheme::amber();
        row.fill = Qt::transparent;
        row.tag = cleanupText(effectWording(input.effect).targetTag);
        row.tagColor = AppTheme::amber();
    } else if (input.keeperTargetID && *input.keeperTargetID == target.id) {
        // The keeper is the one row with a tinted fill, a faint 9 percent teal, so it stands out
        // without hiding the text on it.
        row.symbol = "checkmark.circle.fill";
        row.symbolColor = AppTheme::teal();
        row.fill = withAlpha(AppTheme::teal(), 0.09);
        row.tag = cleanupText("BEHALTEN");
        row.tagColor = AppTheme::teal();
    } else {
        // Also the look of every copy while no keeper has been chosen. The tag asks for a check
        // and does not claim that the copy will be removed.
        row.symbol = "circle";
        row.symbolColor = secondaryForeground(scheme);
        row.fill = Qt::transparent;
        row.tag = cleanupText("PRÜFEN");
        row.tagColor = secondaryForeground(scheme);
    }
    return row;
}

void fillTargets(ActionPlanSheetContent& c, const ActionPlanSheetInput& input, ColorScheme scheme) {
    // A home folder given in the input wins, which makes the shown paths independent of the
    // account running the code. The fallback is resolved once for all rows.
    const std::string home = input.home.empty() ? QDir::homePath().toStdString() : input.home;
    c.showsTargets = !input.action.targets.empty();
    c.targetsHeading = cleanupText(effectWording(input.effect).targetsHeading);
    for (const ActionTarget& target : input.action.targets) c.targets.push_back(targetRow(input, target, home, scheme));
    // Follows the state's own rule for changing the keeper, so the rows can be visible and yet
    // locked.
    c.targetsEnabled = input.keeperChoiceEnabled;
}

std::string preparedLine(const ActionPlanSheetInput& input) {
    // Tested before the effect, since the texts below all say that the check was passed. A plan
    // without a usable method must not announce that.
    if (input.noMethodReason)
        return cleanupText("Erneute Prüfung abgeschlossen: Dieser Plan lässt sich hier nicht ausführen.");
    switch (input.effect.kind) {
    case EffectKind::trashEmptied:
        // The re-check lists the trash: what it found is what goes, named before the user agrees.
        if (const auto inPart = trashEmptiedInPartNote(input.effect))
            return cleanupText("Erneute Prüfung bestanden.") + " " + *inPart;
        // Reached when the trash can be emptied completely. The count is what the re-check found,
        // and items added later are explicitly excluded from the promise.
        return groupedCountText("cleanup.preparation.passed_trash", static_cast<std::int64_t>(input.effect.trashItems),
                                "Erneute Prüfung bestanden: %@ Element im Papierkorb wird endgültig gelöscht; was "
                                "danach hineinkommt, bleibt.",
                                "Erneute Prüfung bestanden: %@ Elemente im Papierkorb werden endgültig gelöscht; was "
                                "danach hineinkommt, bleibt.");
    case EffectKind::folderLeaves:
    case EffectKind::holdsTrash:
        return QVStrings::text("cleanup.preparation.passed_folder", "Erneute Prüfung bestanden: Der Ordner wird mit "
                                                                    "seinem gesamten Inhalt in den Papierkorb "
                                                                    "verschoben.");
    case EffectKind::copiesLeave:
        break;
    }
    // For copies the state has already worded its summary, so it is passed through unchanged.
    return input.preparedSummary;
}

std::string methodLabel(CleanupExecutionMethod method) {
    switch (method) {
    case CleanupExecutionMethod::moveToTrash:
        return cleanupText("In den Papierkorb · empfohlen");
    case CleanupExecutionMethod::replaceWithSymbolicLink:
        return cleanupText("Durch symbolischen Link ersetzen · Expertenmodus");
    case CleanupExecutionMethod::deletePermanently:
        // Offered here only as a trash's emptying.
        break;
    }
    // The text names the emptying of the trash, so offering permanent deletion for anything else
    // would need a label of its own.
    return cleanupText("Endgültig löschen (Papierkorb leeren)");
}

void fillMethod(ActionPlanPreparedSection& p, const ActionPlanSheetInput& input) {
    p.pickerTitle = cleanupText("Ausführung");
    // The segments keep the order in which the methods were offered. An empty list gives a picker
    // without choices and also disables the execute button in fillFooter.
    for (const CleanupExecutionMethod method : input.offeredMethods)
        p.segments.push_back({method, methodLabel(method)});
    p.selectedMethod = input.executionMethod;
    p.methodEnabled = input.methodChoiceEnabled;
    // Nothing can run, so no warning about a method applies. The reason itself is shown by
    // fillOutcome as the error line.
    if (input.noMethodReason) return;
    if (input.linkRefusal) {
        // The choice lacks the link: the note under it says why.
        p.linkWarning = shownLine(*input.linkRefusal);
    } else if (input.executionMethod == CleanupExecutionMethod::replaceWithSymbolicLink) {
        p.linkWarning = cleanupText("Symbolische Links erhalten den alten Pfad, können aber von Sandbox-, "
                                    "Synchronisations- und Backup-Apps anders behandelt werden.");
    }
    // Independent of the link note above, so both can be set. The warning is built before the run,
    // hence from announced figures and not from the journal.
    if (input.executionMethod == CleanupExecutionMethod::deletePermanently) {
        std::int64_t files = 0;
        // Sums the files over all targets: two trash folders with 40 and 2 items give a warning
        // about 42 files.
        for (const ActionTarget& target : input.action.targets) files += target.affectedItems;
        // The space measured by the re-check is handed over when there is one, so the announced
        // size can reflect it. Bytes that stay because of links or shared blocks are added as a
        // note.
        const RemovedBytes announced = announcedBytes(input.action, input.preparedSpace);
        p.permanentWarning = withKeptByLinksNote(permanentRemovalWarning(files, announced.bytes),
                                                 announced.keptByLinksBytes, announced.keptBySharedBlocksBytes);
    }
}

// The outcome of a completed run that removed something: for a trash by the journal's items when
// it was emptied in part or some items had changed since the re-check (the scan's figures would
// claim them too), else by the plan's figures.
std::string completedOutcome(const ActionPlanSheetInput& input, std::int64_t done) {
    // For everything but an emptying, done is the number of journal entries. The caller has
    // already ruled out zero.
    if (!empties(input)) {
        return groupedCountText("cleanup.execution.completed", done,
                                "Abgeschlossen und protokolliert: %@ Kopie verarbeitet.",
                                "Abgeschlossen und protokolliert: %@ Kopien verarbeitet.");
    }
    // Comes before the comparison with the listed items: after a partial emptying a shortfall must
    // not be explained by items having changed.
    if (input.effect.inPart) {
        return groupedCountText("cleanup.execution.emptied_in_part", input.removedItems,
                                "Papierkorb teilweise geleert und protokolliert: %@ Element endgültig gelöscht; der "
                                "Rest bleibt für ein weiteres Leeren.",
                                "Papierkorb teilweise geleert und protokolliert: %@ Elemente endgültig gelöscht; der "
                                "Rest bleibt für ein weiteres Leeren.");
    }
    const auto listed = static_cast<std::int64_t>(input.effect.trashItems);
    // With 10 items listed and 8 removed, the text reads "8 von 10 Elementen". The removed count
    // fills the first placeholder and the listed count, passed as the extra argument, the second.
    if (input.removedItems < listed) {
        return groupedCountText("cleanup.execution.emptied_changed", input.removedItems,
                                "Papierkorb geleert und protokolliert: %@ von %@ Elementen endgültig gelöscht; die "
                                "übrigen hatten sich seit der Prüfung geändert und bleiben.",
                                "Papierkorb geleert und protokolliert: %@ von %@ Elementen endgültig gelöscht; die "
                                "übrigen hatten sich seit der Prüfung geändert und bleiben.",
                                {groupedCount(listed)});
    }
    // Everything listed is gone, so the outcome can count files and bytes instead of trash items.
    return withKeptByLinksSentence(
        groupedCountText("cleanup.execution.emptied", input.removedFiles,
                         "Papierkorb geleert und protokolliert: %@ Datei · %@ endgültig gelöscht.",
                         "Papierkorb geleert und protokolliert: %@ Dateien · %@ endgültig gelöscht.",
                         {formatBytes(input.removedBytes)}),
        input.removedKeptByLinksBytes, input.removedKeptBySharedBlocksBytes);
}

void fillOutcome(ActionPlanPreparedSection& p, const ActionPlanSheetInput& input) {
    const auto& journal = input.executionJournal;
    // No journal means no run to report on, so only errors and notes appear and outcome stays
    // unset. A preparation error takes precedence over the reason for having no method.
    if (!journal) {
        // An error is one line: a line feed in a name it carries is a mark, never a break.
        if (input.preparationError)
            p.errorLine = shownLine(*input.preparationError);
        else if (input.noMethodReason)
            p.errorLine = shownLine(*input.noMethodReason);
        // What will stay is announced before the run. Once a journal exists the outcome replaces
        // this note.
        p.staysNote = staysNote(input.staysNotices);
        return;
    }
    const auto done = static_cast<std::int64_t>(journal->entries.size());
    // The status is judged before the count, so a run that stopped after some removals is still
    // shown as stopped. The journal's id is named so that the user can look up what was done.
    if (journal->status != CleanupExecutionStatus::completed) {
        p.outcome = ActionPlanOutcomeLine{"exclamationmark.triangle.fill", AppTheme::amber(),
                                          QVStrings::format("cleanup.execution.stopped",
                                                            "Mit Status %@ gestoppt. Protokoll %@ prüfen.",
                                                            {title(journal->status), journal->id})};
        p.failureReason = journalFailureReason(*journal);
    } else if (done == 0) {
        // Completed, but nothing was left to act on: nothing was freed, so it is not "done".
        p.outcome = ActionPlanOutcomeLine{"exclamationmark.triangle.fill", AppTheme::amber(),
                                          cleanupText("Nichts entfernt: Der Plan enthielt kein Element mehr.")};
    } else {
        p.outcome = ActionPlanOutcomeLine{"checkmark.circle.fill", AppTheme::teal(), completedOutcome(input, done)};
    }
    // Each of the three branches above has set the outcome, which is why it can be dereferenced
    // here. A new branch must set it too.
    if (const auto kept = keptOtherFileSystemsSentence(input.keptOtherFileSystems)) p.outcome->text += " " + *kept;
}

// Meant for an input with a plan, which its caller checks. It covers the time before and after the
// run alike; fillOutcome tells the two apart.
ActionPlanPreparedSection preparedSection(const ActionPlanSheetInput& input) {
    ActionPlanPreparedSection p;
    p.line = preparedLine(input);
    // Counts the plan's operations, which can differ from the items or files named in the visible
    // line.
    p.accessibleName =
        groupedCountText("cleanup.plan.prepared", static_cast<std::int64_t>(input.planOperationCount),
                         "Plan mit %@ geprüften Vorgang vorbereitet", "Plan mit %@ geprüften Vorgängen vorbereitet");
    fillMethod(p, input);
    p.acknowledgement = cleanupText(effectWording(input.effect).acknowledgement);
    p.acknowledged = input.understandsExecution;
    fillOutcome(p, input);
    return p;
}

void fillFooter(ActionPlanSheetContent& c, const ActionPlanSheetInput& input) {
    // Before preparation the note promises that no file changes. With a plan that promise would be
    // wrong, so the note about the run takes its place.
    c.footerNote = input.hasPlan ? cleanupText(effectWording(input.effect).footerNote)
                                 : cleanupText("Die Vorbereitung verändert keine Dateien.");
    c.cancelLabel = cleanupText("Abbrechen");
    // The plan is tested first, so a journal without a plan still leads to the prepare button.
    if (!input.hasPlan) {
        c.mainButton = ActionPlanMainButton::prepare;
        // After a refusal the same button is the re-check of the plan that was refused.
        c.mainLabel = cleanupText(input.wasRefused ? "Erneut prüfen" : "Erneut prüfen und vorbereiten");
        c.mainSymbol = "checkmark.shield";
        c.mainTint = AppTheme::indigo();
        c.mainBusy = input.isPreparing;
        // Preparing needs a chosen target even for a folder or the trash, where no row is shown as
        // kept. It also stays off while a preparation is running, which prevents a second start.
        c.mainEnabled = !input.isPreparing && input.keeperTargetID && !input.action.targets.empty();
    } else if (!input.executionJournal) {
        c.mainButton = ActionPlanMainButton::execute;
        // Looked at only when the run is not an emptying; the label then tells plain trashing from
        // trashing with links left behind.
        const bool trash = input.executionMethod == CleanupExecutionMethod::moveToTrash;
        c.mainLabel = cleanupText(empties(input) ? "Papierkorb endgültig leeren"
                                  : trash        ? "Bestätigte Kopien in den Papierkorb"
                                                 : "In Papierkorb und Links erstellen");
        c.mainSymbol = empties(input) ? "trash" : "archivebox.fill";
        c.mainTint = actionPlanDestructiveTint();
        c.mainBusy = input.isExecuting;
        // Three conditions must hold: the user has ticked the acknowledgement, no run is in
        // progress and at least one method is offered. A plan without a method therefore cannot be
        // started.
        c.mainEnabled = input.understandsExecution && !input.isExecuting && !input.offeredMethods.empty();
    } else {
        // After the run there is nothing left to cancel, so one button remains and it becomes the
        // default.
        c.showsCancel = false;
        c.mainButton = ActionPlanMainButton::close;
        c.mainLabel = cleanupText("Schließen");
        c.mainTint = AppTheme::teal();
        c.mainEnabled = true;
        c.mainIsDefault = true;
    }
}

// Filled at every stage, even when no dialog is due. The texts depend on the chosen method, so the
// content must be rebuilt when that choice changes.
void fillConfirmation(ActionPlanSheetContent& c, const ActionPlanSheetInput& input) {
    c.confirmationTitle = cleanupText("Bereinigungsplan ausführen?");
    c.confirmationCancel = cleanupText("Abbrechen");
    if (empties(input)) {
        c.confirmationMessage =
            cleanupText("Jedes Element wird erneut geprüft und dann endgültig gelöscht – ohne Wiederherstellung. Die "
                        "App stoppt beim ersten Fehler und schreibt ein Protokoll der entfernten Pfade.");
        c.confirmationDestructive = cleanupText("Papierkorb endgültig leeren");
        // Returns early because the general message below promises a recovery log, which does not
        // hold for a final deletion.
        return;
    }
    c.confirmationMessage = cleanupText("Jedes Ziel wird erneut geprüft. Die App stoppt beim ersten Fehler und "
                                        "schreibt ein lokales Wiederherstellungsprotokoll.");
    c.confirmationDestructive = cleanupText(input.executionMethod == CleanupExecutionMethod::moveToTrash
                                                ? "In den Papierkorb"
                                                : "In Papierkorb und symbolische Links erstellen");
}

} // namespace

ActionPlanSheetContent actionPlanSheetContent(const ActionPlanSheetInput& input, ColorScheme scheme) {
    ActionPlanSheetContent c;
    fillHeader(c, input, scheme);
    fillMetrics(c, input.action);
    fillSteps(c, input.action);
    fillTargets(c, input, scheme);
    if (input.hasPlan) {
        // With a plan, a preparation error goes into the section's own error line. The strip is
        // used only while there is no section to hold it.
        c.prepared = preparedSection(input);
    } else if (input.preparationError) {
        // An error is one line: a line feed in a name it carries is a mark, never a break.
        c.statusStrip = shownLine(*input.preparationError);
    }
    fillFooter(c, input);
    fillConfirmation(c, input);
    return c;
}

// Kept apart from the layout so that the text can be wrapped to this width first and its height
// then passed to actionPlanHeaderLayout. A width of 560 and a button 28 wide leave 560 - 44 - 12 -
// 28 = 476; too narrow a sheet gives 0, not a negative width.
double actionPlanHeaderTextWidth(double width, QSizeF closeButton) {
    constexpr double padding = 22;
    constexpr double gap = 12;
    return std::max(0.0, width - 2 * padding - gap - closeButton.width());
}

ActionPlanHeaderLayout actionPlanHeaderLayout(double width, double textColumnHeight, QSizeF closeButton) {
    // Must equal the padding in actionPlanHeaderTextWidth, or text and button would no longer keep
    // their gap of 12.
    constexpr double padding = 22;
    ActionPlanHeaderLayout out;
    out.textColumn = QRectF(padding, padding, actionPlanHeaderTextWidth(width, closeButton), textColumnHeight);
    // At width 560 the 28-wide button starts at 510, 12 past the text's end at 498. On a very
    // narrow sheet it stops at the left padding and does not slide out of view.
    out.closeButton = QRectF(QPointF(std::max(padding, width - padding - closeButton.width()), padding), closeButton);
    // The taller of text and button decides: a text of 60 beside a button of 28 gives 44 + 60 =
    // 104.
    out.height = 2 * padding + std::max(textColumnHeight, closeButton.height());
    return out;
}

ActionPlanMetricRowLayout actionPlanMetricRowLayout(double width, double tileHeight) {
    constexpr double padding = 22;
    constexpr double spacing = 10;
    ActionPlanMetricRowLayout out;
    // Four tiles have three gaps between them. Width 554 gives (554 - 44 - 30) / 4 = 120, with
    // tiles at 22, 152, 282 and 412, the last ending 22 before the edge.
    const double tileWidth = std::max(0.0, (width - 2 * padding - 3 * spacing) / 4);
    for (std::size_t i = 0; i < out.tiles.size(); ++i) {
        out.tiles[i] = QRectF(padding + static_cast<double>(i) * (tileWidth + spacing), 0, tileWidth, tileHeight);
    }
    out.height = tileHeight;
    return out;
}

ActionPlanFooterLayout actionPlanFooterLayout(double width, double noteHeight, QSizeF cancel, QSizeF main) {
    constexpr double padding = 18;
    constexpr double spacing = 10;
    ActionPlanFooterLayout out;
    // The tallest of the three sets the height, so a note wrapped over several lines makes the
    // footer grow and the buttons stay centred beside it.
    const double inner = std::max({noteHeight, cancel.height(), main.height()});
    out.height = inner + 2 * padding;
    const double centre = padding + inner / 2;
    // Placed from the right edge leftwards: main button, cancel button, then the note in what
    // remains. For width 600 with buttons 200 and 80 wide, main starts at 382 and cancel at 292.
    const double mainLeft = width - padding - main.width();
    const double cancelLeft = mainLeft - spacing - cancel.width();
    out.main = QRectF(QPointF(mainLeft, centre - main.height() / 2), main);
    out.cancel = QRectF(QPointF(cancelLeft, centre - cancel.height() / 2), cancel);
    // In that example the note gets 292 - 10 - 18 = 264. The clamp covers the note alone: on a
    // footer too narrow for both buttons, their positions can become negative.
    out.note = QRectF(padding, centre - noteHeight / 2, std::max(0.0, cancelLeft - spacing - padding), noteHeight);
    return out;
}

} // namespace quorvane::app
