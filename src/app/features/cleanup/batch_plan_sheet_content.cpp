/*
 * Turns the state of a batch cleanup sheet into the texts, symbols, colours and enabled flags it
 * shows, and keeps nothing of its own. batchPlanSheetContent fills the header, then one card per
 * action, then the status area, the warning and the buttons, all from the same const state. How
 * far the sheet has come is read from two things: without a prepared batch the main button
 * prepares, with one it executes, and once journals exist it closes. The journals outrank the
 * batch, because the batch is still held after a run.
 */
#include "app/features/cleanup/batch_plan_sheet_content.h"

#include "app/core/shown_text.h"
#include "app/features/cleanup/cleanup_text.h"

#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/removed_space_text.h"
#include "app/features/shared/risk_badge.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// What became of an action in the run, as its card says it; a left-out action says it in place of
// its keeper.
std::optional<BatchPlanSymbolLine> actionOutcomeLine(const std::optional<BatchActionOutcome>& outcome) {
    using Kind = BatchActionOutcome::Kind;
    // A left-out action gets no outcome line, since cardFor already puts its reason in the removal
    // fields. This check also ensures that the outcome read below holds a value.
    if (!outcome || outcome->kind == Kind::leftOut) return std::nullopt;
    const std::string warning = "exclamationmark.triangle.fill";
    const std::string reason = shownLine(outcome->reason);
    switch (outcome->kind) {
    case Kind::completed:
        return BatchPlanSymbolLine{"checkmark.circle.fill", AppTheme::teal(),
                                   cleanupText("Abgeschlossen und protokolliert."), false};
    case Kind::partlyDone:
        return BatchPlanSymbolLine{warning, AppTheme::amber(),
                                   QVStrings::format("cleanup.batch.action_partly_done",
                                                     "Teilweise ausgeführt, dann fehlgeschlagen: %@", {reason}),
                                   false};
    case Kind::failed:
        return BatchPlanSymbolLine{warning, AppTheme::amber(),
                                   QVStrings::format("cleanup.batch.action_failed", "Fehlgeschlagen: %@", {reason}),
                                   false};
    case Kind::notRun:
        return BatchPlanSymbolLine{warning, AppTheme::amber(),
                                   QVStrings::format("cleanup.batch.action_not_run", "Nicht ausgeführt: %@", {reason}),
                                   false};
    case Kind::leftOut:
        break;
    }
    return std::nullopt;
}

// The order of the steps matters: the removal fields are first set for a reclaimable folder and
// may then be overwritten for a left-out action, and the method picker depends on what the state
// offers at this moment.
BatchPlanCard cardFor(const BatchPlanSheetState& state, const NextBestAction& action, ColorScheme scheme) {
    BatchPlanCard card;
    card.id = action.id;
    card.symbol = action.systemImage;
    card.symbolColor = toneColor(riskTone(action.risk), scheme);
    card.title = shownLine(QVStrings::text(action.title, action.title));
    card.risk = action.risk;
    card.savings = formatBytes(action.savingsExpectedBytes);
    card.keeperTitle = cleanupText("Beizubehaltende Kopie");
    // The id is what ties an entry to selectedKeeper; the label is only for display.
    for (const ActionTarget& target : action.targets)
        card.keeperEntries.push_back({target.id, shownPath(target.pathHint)});
    card.selectedKeeper = state.keeper(action);
    card.keeperEnabled = state.keeperChoiceEnabled();
    // The folder of a reclaimable action is what goes, never a copy that stays: its keeper entry
    // exists only because the preparer asks for one.
    const bool trash = state.runEffect(action).kind == CleanupRunEffect::Kind::trashEmptied;
    // The check for targets must come before front(), which has no element to return for an action
    // without targets.
    if (action.verificationKind == ActionVerificationKind::reclaimableDirectory && !action.targets.empty()) {
        card.removalTitle = cleanupText(trash ? "Wird geleert" : "Wird entfernt");
        card.removalPath = shownPath(action.targets.front().pathHint);
    }
    // An action whose plan takes no method of its own stays out of the run, saying why; the rest runs.
    if (const auto reason = state.leftOutReason(action)) {
        // Replaces what the folder branch above may have written: a folder first marked "Wird
        // entfernt" with its path ends as "Wird ausgelassen" with the reason. Once the run has
        // journals, the title changes to the past form.
        card.removalTitle = cleanupText(state.journals().empty() ? "Wird ausgelassen" : "Ausgelassen");
        card.removalPath = shownLine(*reason);
        card.leftOut = true;
    }
    card.outcome = actionOutcomeLine(state.actionOutcome(action));
    // Empty for a folder that is not a trash, so its card shows no method picker and
    // selectedMethod keeps its default.
    const std::vector<CleanupExecutionMethod> methods = state.offeredMethods(action);
    card.showsMethod = !methods.empty();
    if (card.showsMethod) {
        card.methodTitle = cleanupText("Methode");
        for (const CleanupExecutionMethod method : methods) {
            switch (method) {
            case CleanupExecutionMethod::moveToTrash:
                card.methodEntries.push_back({method, cleanupText("Papierkorb")});
                break;
            case CleanupExecutionMethod::replaceWithSymbolicLink:
                card.methodEntries.push_back({method, cleanupText("Papierkorb + symbolischer Link")});
                break;
            case CleanupExecutionMethod::deletePermanently:
                // For a trash the label must not say "ohne Papierkorb", as the trash itself is
                // what gets emptied.
                card.methodEntries.push_back({method, cleanupText(trash ? "Endgültig löschen (Papierkorb leeren)"
                                                                        : "Endgültig löschen (ohne Papierkorb)")});
                break;
            }
        }
        card.selectedMethod = state.method(action);
        // A single method is no choice.
        card.methodEnabled = state.methodChoiceEnabled() && methods.size() > 1;
    }
    return card;
}

} // namespace

std::string BatchPlanCard::selectedKeeperLabel() const {
    // Finds the label by id. A keeper that matches no target, such as the empty one of an action
    // without targets, gives an empty label.
    for (const BatchPlanKeeperEntry& entry : keeperEntries) {
        if (entry.targetID == selectedKeeper) return entry.label;
    }
    return {};
}

std::string BatchPlanCard::selectedMethodLabel() const {
    for (const BatchPlanMethodEntry& entry : methodEntries) {
        if (entry.method == selectedMethod) return entry.label;
    }
    return {};
}

namespace {

// The prepared line, the acknowledgement and the outcome of a run, while a batch is prepared.
void fillStatus(BatchPlanSheetContent& c, const BatchPlanSheetState& state) {
    const auto& batch = state.preparedBatch();
    const auto& journals = state.journals();
    // The error line at the end stays outside this branch: a refusal drops the batch, and its
    // message must still be shown.
    if (batch) {
        // A run refused part-way no longer stands as passed.
        if (!state.wasRefused()) {
            c.preparedLine = BatchPlanSymbolLine{
                "checkmark.shield.fill", AppTheme::teal(),
                countedText("cleanup.batch.prepared", batch->operationCount(),
                            "Alle Pläne erneut geprüft · %lld Vorgang · keine überlappenden Ziele",
                            "Alle Pläne erneut geprüft · %lld Vorgänge · keine überlappenden Ziele"),
                false};
        }
        // What stays in place is announced only before the run; afterwards the outcome line
        // reports what the journals say was kept.
        if (journals.empty()) {
            std::vector<std::string> notices;
            for (const PreparedCleanupPlan& plan : batch->plans()) {
                for (std::string& notice : plan.staysNotices()) notices.push_back(std::move(notice));
            }
            if (const auto note = staysNote(notices))
                c.staysLine = BatchPlanSymbolLine{"externaldrive", AppTheme::amber(), *note, false};
        }
        c.showsAcknowledgement = true;
        c.acknowledgement = state.acknowledgementText();
        c.acknowledged = state.understandsExecution();
        if (!journals.empty()) {
            std::int64_t completed = 0;
            // The comparison adds 1 for a completed journal and 0 for one with another status.
            for (const CleanupExecutionJournal& journal : journals)
                completed += journal.status == CleanupExecutionStatus::completed;
            // Counts only plans that take their chosen method, so a left-out action does not make
            // a run look incomplete. With 5 plans of which 1 refuses its method, 4 completed
            // journals give "4/4" and the check mark, and 3 give "3/4" in amber.
            const std::int64_t plans = state.runnablePlanCount();
            // The check only when every prepared plan completed: a run stopped early is amber.
            const bool whole = completed == plans;
            // Both conditions are needed: a plan that failed part-way counts as not completed but
            // may have moved files. Such a run takes the other branch and reads "0/4 Aktionen
            // abgeschlossen" in amber, without the claim that nothing was removed.
            if (completed == 0 && !removedAnything(journals)) {
                // No plan completed and nothing left its place: the run is not called done.
                c.outcome = BatchPlanSymbolLine{"exclamationmark.triangle.fill", AppTheme::amber(),
                                                countedText("cleanup.batch.outcome_nothing", plans,
                                                            "0/%lld Aktion ausgeführt – nichts entfernt.",
                                                            "0/%lld Aktionen ausgeführt – nichts entfernt."),
                                                false};
            } else {
                // The noun follows the number of plans, which the form shows second.
                c.outcome = BatchPlanSymbolLine{
                    whole ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                    whole ? AppTheme::teal() : AppTheme::amber(),
                    countedText("cleanup.batch.outcome", plans, "%2$@/%1$@ Aktion abgeschlossen und protokolliert.",
                                "%2$@/%1$@ Aktionen abgeschlossen und protokolliert.", {std::to_string(completed)}),
                    false};
            }
            // Both branches above have set the outcome, so the sentence can be appended to either
            // text.
            if (const auto kept = keptOtherFileSystemsSentence(keptOtherFileSystems(journals)))
                c.outcome->text += " " + *kept;
        }
    }
    if (const auto& error = state.preparationError()) {
        // One line: a line feed in a name it carries is a mark, never a break.
        c.errorLine = BatchPlanSymbolLine{"exclamationmark.triangle.fill", AppTheme::amber(), shownLine(*error), false};
    }
}

// At most one warning: permanent deletions before links.
void fillWarning(BatchPlanSheetContent& c, const BatchPlanSheetState& state) {
    // The method choices are counted here, so the warning can appear before anything is prepared.
    // The inner text is put into the outer one: 2 actions with 5 files read "2 Aktionen löschen 5
    // Dateien · …", where the noun of each part follows its own number.
    if (const std::int64_t permanent = state.permanentSelectionCount(); permanent > 0) {
        const RemovedBytes removed = permanentlyRemovedBytes(state);
        c.warning = BatchPlanSymbolLine{
            "exclamationmark.triangle.fill", actionPlanDestructiveTint(),
            withKeptByLinksNote(
                countedText("cleanup.batch.permanent_files_warning", permanent,
                            "%lld Aktion löscht %@ endgültig — kein Papierkorb, keine Wiederherstellung",
                            "%lld Aktionen löschen %@ endgültig — kein Papierkorb, keine Wiederherstellung",
                            {groupedCountText("files.size.summary", state.permanentFileCount(), "%@ Datei · %@",
                                              "%@ Dateien · %@", {formatBytes(removed.bytes)})}),
                removed.keptByLinksBytes, removed.keptBySharedBlocksBytes),
            true};
    } else if (const std::int64_t links = state.symlinkSelectionCount(); links > 0) {
        // Reached only when no action deletes permanently; a mix of links and permanent deletions
        // shows the stronger warning alone.
        c.warning = BatchPlanSymbolLine{"link", AppTheme::amber(),
                                        countedText("cleanup.batch.link_warning", links,
                                                    "%lld Aktion ersetzt die Kopien durch symbolische Links",
                                                    "%lld Aktionen ersetzen die Kopien durch symbolische Links"),
                                        false};
    }
}

void fillButtons(BatchPlanSheetContent& c, const BatchPlanSheetState& state) {
    const auto& batch = state.preparedBatch();
    const auto& journals = state.journals();
    c.cancelLabel = cleanupText("Abbrechen");
    // Must be asked before the batch: after a run the batch is still set, and the last branch
    // would offer to execute it again.
    if (!journals.empty()) {
        c.showsCancel = false;
        c.mainButton = BatchPlanMainButton::close;
        c.mainLabel = cleanupText("Schließen");
        c.mainTint = AppTheme::teal();
        c.mainEnabled = true;
        c.mainIsDefault = true;
    } else if (!batch) {
        c.mainButton = BatchPlanMainButton::prepare;
        c.mainLabel = cleanupText("Alle erneut prüfen");
        c.mainTint = AppTheme::indigo();
        c.mainBusy = state.isPreparing();
        // An empty list has nothing to check, so the button stays disabled.
        c.mainEnabled = !state.isPreparing() && !state.actions().empty();
    } else {
        c.mainButton = BatchPlanMainButton::execute;
        c.mainLabel = cleanupText("Bestätigte Aktionen ausführen");
        c.mainTint = actionPlanDestructiveTint();
        c.mainBusy = state.isExecuting();
        // Needs the tick, no run in progress and at least one plan that takes its method. A newly
        // prepared batch clears the tick, so the button starts disabled after each successful
        // check.
        c.mainEnabled = state.understandsExecution() && !state.isExecuting() && state.runnablePlanCount() > 0;
    }
}

} // namespace

BatchPlanSheetContent batchPlanSheetContent(const BatchPlanSheetState& state, ColorScheme scheme) {
    BatchPlanSheetContent c;
    c.title = cleanupText("Kombinierter Bereinigungsplan");
    const SelectionSavings savings = state.expectedSavings();
    c.summary = withOverlapNote(
        groupedCountText("cleanup.plan.summary", static_cast<std::int64_t>(state.actions().size()),
                         "%@ Aktion · %@ logische oder erwartete Einsparung",
                         "%@ Aktionen · %@ logische oder erwartete Einsparung", {formatBytes(savings.bytes)}),
        savings);
    c.closeAccessibleName = cleanupText("Schließen");

    c.cards.reserve(state.actions().size());
    for (const NextBestAction& action : state.actions()) c.cards.push_back(cardFor(state, action, scheme));

    fillStatus(c, state);
    fillWarning(c, state);
    fillButtons(c, state);
    // The confirmation texts are filled on every call, whether or not the confirmation is open, so
    // they follow the current choices.
    c.confirmationTitle = cleanupText("Alle Bereinigungsaktionen ausführen?");
    c.confirmationMessage = state.confirmationMessage();
    c.confirmationCancel = cleanupText("Abbrechen");
    c.confirmationDestructive = state.confirmationDestructiveLabel();
    return c;
}

} // namespace quorvane::app
