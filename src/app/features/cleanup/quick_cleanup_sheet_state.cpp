/*
 * Holds the choices and the progress of the quick cleanup sheet and leads a selection through
 * preparation, confirmation and execution. prepareAndConfirm checks the selected groups on a
 * worker and leaves a prepared batch with the methods it was checked for; executePreparedBatch
 * runs that batch and collects the journals. An edit of selection, keeper or method drops the
 * prepared batch, so it has to be prepared again. Keepers, methods and selection are keyed by
 * action id, whereas the trash flags follow the position in the action list. Changes to the state
 * are announced through the one signal changed.
 */
#include "app/features/cleanup/quick_cleanup_sheet_state.h"

#include "app/features/cleanup/cleanup_text.h"

#include <algorithm>

#include "app/features/cleanup/batch_cleanup_jobs.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Counts groups, not copies: the map has one entry per action id.
std::int64_t countOf(const std::map<std::string, CleanupExecutionMethod>& methods, CleanupExecutionMethod method) {
    return std::count_if(methods.begin(), methods.end(), [&](const auto& entry) { return entry.second == method; });
}

// The copies a group's cleanup removes: all but the one it keeps.
std::int64_t removedCopies(const NextBestAction& action) {
    // The size is made signed before the subtraction, because an empty group would otherwise wrap
    // to a huge number instead of being clamped to 0. Three targets give 2.
    return std::max<std::int64_t>(0, std::int64_t(action.targets.size()) - 1);
}

} // namespace

QuickCleanupSheetState::QuickCleanupSheetState(std::vector<NextBestAction> actions, OnExecuted onExecuted,
                                               std::shared_ptr<CleanupRunner> runner, std::string journalDirectory,
                                               WorkerBridge::Poster outliving, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_onExecuted(std::move(onExecuted)),
      m_runner(cleanupRunnerOr(std::move(runner))), m_journalDirectory(std::move(journalDirectory)),
      m_preparation(this, outliving), m_execution(this, outliving) {
    // Must come before the loop below, which reads the trash flags this call fills in.
    adoptEntries();
    // A group that names a copy in a trash is never preselected: its plan would be refused.
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (!m_namesTrashedCopy[i]) m_selectedActionIDs.insert(m_actions[i].id);
    }
}

QuickCleanupSheetState::~QuickCleanupSheetState() = default;

// Gives the groups in m_actions their starting keeper and method and works out anew which of them
// name a copy in a trash. Runs for the first list and for each later one, so choices already made
// for an id have to survive it.
void QuickCleanupSheetState::adoptEntries() {
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    // Sized to the list on each call, because toggleAll and the constructor index the flags with
    // positions in m_actions.
    m_namesTrashedCopy.assign(m_actions.size(), false);
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        const NextBestAction& action = m_actions[i];
        m_namesTrashedCopy[i] = TrashedCopies::namesTrashedCopy(action, trashes);
        // The first entry for an identifier stays: a later group of the same id changes nothing.
        if (!action.targets.empty() && !m_keeperTargetIDs.contains(action.id))
            m_keeperTargetIDs.emplace(action.id, TrashedCopies::defaultKeeperID(action, trashes));
        // emplace leaves an existing entry alone, so a method the user picked is kept when the
        // list is replaced.
        m_methods.emplace(action.id, CleanupExecutionMethod::moveToTrash);
    }
}

void QuickCleanupSheetState::setActions(std::vector<NextBestAction> actions) {
    // Once a run has gone, the sheet keeps listing what it did with its figures, though the window
    // drops the groups that are done.
    if (m_isExecuting || !m_journals.empty()) return;
    // Comparing the ids first spares the full comparison when the lists differ anyway; an equal
    // list returns without a signal.
    if (actionIDsOf(actions) == actionIDsOf(m_actions) && actions == m_actions) return;
    m_actions = std::move(actions);
    // A group that joins later starts as the first ones did, but unselected: the selection only
    // grows by the user's hand. Without its keeper entry its preparation would fail although the
    // row shows the first copy as kept.
    adoptEntries();
    emit changed();
}

// Walks the list rather than the set, so the result keeps the list's order and an id that is no
// longer listed contributes nothing.
std::vector<NextBestAction> QuickCleanupSheetState::selectedActions() const {
    std::vector<NextBestAction> out;
    for (const NextBestAction& action : m_actions) {
        if (m_selectedActionIDs.contains(action.id)) out.push_back(action);
    }
    return out;
}

std::int64_t QuickCleanupSheetState::selectedExpectedBytes() const {
    std::int64_t sum = 0;
    for (const NextBestAction& action : m_actions) {
        if (m_selectedActionIDs.contains(action.id)) sum += action.savingsExpectedBytes;
    }
    return sum;
}

std::int64_t QuickCleanupSheetState::symlinkCount() const {
    std::int64_t count = 0;
    for (const NextBestAction& action : m_actions) {
        if (!m_selectedActionIDs.contains(action.id)) continue;
        const auto found = m_methods.find(action.id);
        if (found != m_methods.end() && found->second == CleanupExecutionMethod::replaceWithSymbolicLink) ++count;
    }
    return count;
}

// Counts copies where symlinkCount counts groups: two selected groups of 3 and 2 targets, both to
// be deleted for good, give 2 + 1 = 3.
std::int64_t QuickCleanupSheetState::permanentCopyCount() const {
    std::int64_t count = 0;
    for (const NextBestAction& action : m_actions) {
        if (!m_selectedActionIDs.contains(action.id)) continue;
        const auto found = m_methods.find(action.id);
        if (found != m_methods.end() && found->second == CleanupExecutionMethod::deletePermanently)
            count += removedCopies(action);
    }
    return count;
}

bool QuickCleanupSheetState::selectionHasSampledGroups() const {
    return std::any_of(m_actions.begin(), m_actions.end(), [&](const NextBestAction& action) {
        return m_selectedActionIDs.contains(action.id) &&
               action.verificationKind == ActionVerificationKind::probableFile;
    });
}

bool QuickCleanupSheetState::runFullyCompleted() const {
    const auto completed = std::count_if(m_journals.begin(), m_journals.end(), [](const CleanupExecutionJournal& j) {
        return j.status == CleanupExecutionStatus::completed;
    });
    // With a batch at hand, its plans are the measure: 3 plans and 2 completed journals do not
    // count as fully completed. Without one, the journals are measured against themselves and
    // their status alone decides.
    const std::size_t plans = m_preparedBatch ? m_preparedBatch->plans().size() : m_journals.size();
    return !m_journals.empty() && std::size_t(completed) == m_journals.size() && m_journals.size() == plans;
}

std::string quickCleanupSubtitle(const std::vector<NextBestAction>& actions) {
    const auto sampled = std::count_if(actions.begin(), actions.end(), [](const NextBestAction& action) {
        return action.verificationKind == ActionVerificationKind::probableFile;
    });
    // Tested before the comparison with the size, because for an empty list both numbers are 0 and
    // the text would speak of sampled copies.
    if (sampled == 0) return cleanupText("Exakte Dateiduplikate · kanonische Kopie und Methode pro Gruppe festlegen");
    if (std::size_t(sampled) == actions.size()) {
        return cleanupText("Wahrscheinliche Kopien nach Stichproben · vor dem Verschieben byte-genau geprüft · "
                           "kanonische Kopie und Methode pro Gruppe festlegen");
    }
    return cleanupText("Exakte Dateiduplikate und wahrscheinliche Kopien nach Stichproben · kanonische Kopie und "
                       "Methode pro Gruppe festlegen");
}

// Picks one of four texts from the checkbox and from whether the selection holds a sampled group.
// The sampled cases come first, since for them the text has to say that the byte check happens
// even without the tick.
std::string QuickCleanupSheetState::checksumExplanation() const {
    const bool sampled = selectionHasSampledGroups();
    if (!m_verifyChecksums && sampled) {
        return cleanupText("Stichprobengruppen werden vor dem Verschieben immer vollständig byte-genau (SHA-256) "
                           "geprüft. Ohne Häkchen werden nur bereits vollständig geprüfte Gruppen nicht erneut "
                           "gelesen.");
    }
    if (m_verifyChecksums && sampled) {
        return cleanupText("Schnellprüfungs-Gruppen werden vor dem Verschieben byte-genau (SHA-256) bestätigt.");
    }
    if (m_verifyChecksums) return cleanupText("Keeper bleibt erhalten · Änderungen werden protokolliert");
    return cleanupText(
        "Ohne Prüfsummen gelten weiterhin: Existenz-, Identitäts- und Größenprüfung, Keeper, Protokoll.");
}

// Builds the question asked before execution from the prepared batch and the methods stored with
// it, not from the current choices in m_methods. For 5 plans, of which 1 links and 1 deletes 3
// targets down to one, it names 5 groups checked, 3 for the trash, 1 link and 2 copies deleted for
// good.
std::string QuickCleanupSheetState::confirmationMessage() const {
    const auto plans = static_cast<std::int64_t>(m_preparedBatch ? m_preparedBatch->plans().size() : 0);
    const std::int64_t links = countOf(m_preparedMethods, CleanupExecutionMethod::replaceWithSymbolicLink);
    const std::int64_t permanent = countOf(m_preparedMethods, CleanupExecutionMethod::deletePermanently);
    // The trash figure counts only the groups that really use the trash; permanent deletions are
    // named on their own, by the copies they delete, since nothing brings them back.
    const std::int64_t trash = std::max<std::int64_t>(0, plans - links - permanent);
    // The prepared methods know only ids, so the number of copies has to come from the listed
    // groups.
    std::int64_t permanentCopies = 0;
    for (const NextBestAction& action : m_actions) {
        const auto found = m_preparedMethods.find(action.id);
        if (found != m_preparedMethods.end() && found->second == CleanupExecutionMethod::deletePermanently)
            permanentCopies += removedCopies(action);
    }
    // Each figure has a sentence of its own, whose noun and verb follow that figure.
    std::string message = groupedCountText("cleanup.quick.confirmation.checked", plans,
                                           "%@ Gruppe wurde erneut geprüft.", "%@ Gruppen wurden erneut geprüft.");
    if (trash > 0) {
        message +=
            " " + groupedCountText("cleanup.quick.confirmation.trash", trash, "%@ Gruppe verwendet den Papierkorb.",
                                   "%@ Gruppen verwenden den Papierkorb.");
    }
    if (links > 0) {
        message += " " + groupedCountText("cleanup.quick.confirmation.links", links,
                                          "%@ Gruppe erhält zusätzlich einen symbolischen Link.",
                                          "%@ Gruppen erhalten zusätzlich symbolische Links.");
    }
    // The condition asks for groups, while the sentence counts their copies.
    if (permanent > 0) {
        message += " " + groupedCountText("cleanup.quick.confirmation.permanent", permanentCopies,
                                          "%@ Kopie wird endgültig gelöscht – ohne Papierkorb, ohne Wiederherstellung.",
                                          "%@ Kopien werden endgültig gelöscht – ohne Papierkorb, ohne "
                                          "Wiederherstellung.");
    }
    message += " " + groupedCountText("cleanup.quick.confirmation.journal", plans,
                                      "Die Gruppe erhält ein Wiederherstellungsprotokoll.",
                                      "Schlägt eine Gruppe fehl, geht es mit der nächsten weiter; jede Gruppe "
                                      "erhält ein Wiederherstellungsprotokoll.");
    return message;
}

std::string QuickCleanupSheetState::executionSummary() const {
    const auto completed = std::count_if(m_journals.begin(), m_journals.end(), [](const CleanupExecutionJournal& j) {
        return j.status == CleanupExecutionStatus::completed;
    });
    // The plans of the batch are preferred over the journals, so a group that got no journal still
    // counts in the total: 2 completed of 3 plans read as 2 of 3.
    const auto total = static_cast<std::int64_t>(m_preparedBatch ? m_preparedBatch->plans().size() : m_journals.size());
    // The noun follows the total, which the form shows second.
    return groupedCountText(
        "cleanup.batch.completed", total, "%2$@ von %1$@ ausgewählten Gruppe abgeschlossen und protokolliert.",
        "%2$@ von %1$@ ausgewählten Gruppen abgeschlossen und protokolliert.", {groupedCount(completed)});
}

// A false flag marks a group that names no copy in a trash; these are the groups toggleAll
// selects.
std::size_t QuickCleanupSheetState::selectableCount() const {
    return static_cast<std::size_t>(std::count(m_namesTrashedCopy.begin(), m_namesTrashedCopy.end(), false));
}

void QuickCleanupSheetState::setSelected(const std::string& actionID, bool selected) {
    if (selected) {
        m_selectedActionIDs.insert(actionID);
    } else {
        m_selectedActionIDs.erase(actionID);
    }
    invalidatePreparedState();
}

// The fallback covers an action without an entry, such as one with no targets, for which
// adoptEntries stores none.
std::string QuickCleanupSheetState::keeperTargetID(const NextBestAction& action) const {
    if (const auto found = m_keeperTargetIDs.find(action.id); found != m_keeperTargetIDs.end()) return found->second;
    return TrashedCopies::defaultKeeperID(action);
}

void QuickCleanupSheetState::setKeeperTargetID(const std::string& actionID, const std::string& targetID) {
    // Assignment instead of emplace: the user's choice has to replace the default that
    // adoptEntries stored.
    m_keeperTargetIDs[actionID] = targetID;
    invalidatePreparedState();
}

CleanupExecutionMethod QuickCleanupSheetState::method(const std::string& actionID) const {
    const auto found = m_methods.find(actionID);
    return found == m_methods.end() ? CleanupExecutionMethod::moveToTrash : found->second;
}

void QuickCleanupSheetState::setMethod(const std::string& actionID, CleanupExecutionMethod method) {
    m_methods[actionID] = method;
    invalidatePreparedState();
}

void QuickCleanupSheetState::toggleAll() {
    if (allSelected()) {
        m_selectedActionIDs.clear();
    } else {
        // Cleared before filling, so the result is exactly the selectable groups and drops
        // whatever else was selected before.
        m_selectedActionIDs.clear();
        for (std::size_t i = 0; i < m_actions.size(); ++i) {
            if (!m_namesTrashedCopy[i]) m_selectedActionIDs.insert(m_actions[i].id);
        }
    }
    invalidatePreparedState();
}

void QuickCleanupSheetState::setVerifyChecksumsOnExecution(bool value) {
    m_verifyChecksums = value;
    emit changed();
}

// The common end of each edit to selection, keeper or method. The batch was prepared for the
// earlier choices, and an error shown for them no longer applies, so both go before the sheet is
// told.
void QuickCleanupSheetState::invalidatePreparedState() {
    m_preparedBatch.reset();
    m_preparedMethods.clear();
    m_preparationError.reset();
    emit changed();
}

// Starts the check of the selected groups on a worker and returns at once; the result arrives
// later in applyBatch or applyPreparationError. An empty selection does nothing, and a repeated id
// is reported without starting a run.
void QuickCleanupSheetState::prepareAndConfirm() {
    std::vector<NextBestAction> selected = selectedActions();
    if (selected.empty()) return;
    // The engine's maps are keyed by identifier: a list that repeats one cannot be told apart.
    if (auto repeated = repeatedActionError(selected)) {
        m_preparationError = std::move(repeated);
        emit changed();
        return;
    }
    std::map<std::string, CleanupExecutionMethod> methods;
    // Each selected group gets an entry here, including those still on the default method. The map
    // travels with the run, so the confirmation describes the methods as they stood at the start.
    for (const NextBestAction& action : selected) methods[action.id] = method(action.id);
    const auto total = static_cast<std::int64_t>(selected.size());
    // A copy taken on the main thread, since the work on the worker must not read this object.
    const bool verify = m_verifyChecksums;

    // The busy state is set before start, because failed may already have run when start returns
    // without a worker. Set afterwards, it would undo what applyPreparationError cleared and leave
    // the sheet busy.
    m_isPreparing = true;
    m_preparationError.reset();
    m_wasRefused = false;
    m_batchProgress = CleanupProgressValue{0, total, std::string()};
    emit changed();

    // A group that only matched by size and sampled reads is proved byte for byte whatever the box
    // says; the box decides whether groups already hashed whole are hashed again.
    CleanupJob<PreparedCleanupBatch> job =
        batchPreparationJob(m_runner, std::move(selected), m_keeperTargetIDs, verify, m_onDisproved);
    // Capturing this is allowed here because CleanupRun calls these handlers only while its owner
    // lives. The lambda is mutable so that the methods can be moved out of it.
    job.finished = [this, methods = std::move(methods)](PreparedCleanupBatch batch) mutable {
        applyBatch(std::move(batch), std::move(methods));
    };
    job.failed = [this](const std::string& message) { applyPreparationError(message); };
    job.progress = [this](const CleanupProgressValue& value) { applyProgress(value); };
    m_preparation.start(std::move(job));
}

// Batch and methods are stored together, as confirmationMessage reads both. The signal comes last,
// so a listener finds the batch ready, the confirmation open and the preparation over.
void QuickCleanupSheetState::applyBatch(PreparedCleanupBatch batch,
                                        std::map<std::string, CleanupExecutionMethod> methods) {
    m_batchProgress.reset();
    m_preparedBatch = std::move(batch);
    m_preparedMethods = std::move(methods);
    m_showsConfirmation = true;
    m_isPreparing = false;
    emit changed();
}

// Starts the run for the prepared batch and does nothing without one. As in the preparation, the
// busy state is set first, so that a failed start can clear it through applyRefusal.
void QuickCleanupSheetState::executePreparedBatch() {
    if (!m_preparedBatch) return;
    // From here on setActions ignores new lists, so the groups shown stay those the run works on.
    m_isExecuting = true;
    m_preparationError.reset();
    m_batchProgress = CleanupProgressValue{0, static_cast<std::int64_t>(m_preparedBatch->plans().size()), ""};
    emit changed();

    std::vector<NextBestAction> selected = selectedActions();
    CleanupJob<CleanupBatchRun> job =
        batchExecutionJob(m_runner, selected, *m_preparedBatch, m_preparedMethods, m_journalDirectory, m_onExecuted);
    // The handler keeps its own copy of the batch, because m_preparedBatch may be reset before the
    // run ends, for example by cancelConfirmation.
    job.finished = [this, batch = *m_preparedBatch, selected = std::move(selected)](CleanupBatchRun run) {
        applyRun(std::move(run), batch, selected);
    };
    job.failed = [this](const std::string& message) { applyRefusal(message); };
    job.progress = [this](const CleanupProgressValue& value) { applyProgress(value); };
    m_execution.start(std::move(job));
}

void QuickCleanupSheetState::applyRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                      const std::vector<NextBestAction>& actions) {
    // takeBatchRun is given the sheet's result fields and hands back a text when the run was
    // refused. That text goes the same way as a failed call, through applyRefusal, and the rest is
    // skipped.
    if (const auto refusal = takeBatchRun(std::move(run), batch, actions,
                                          {m_preparationError, m_wasRefused, m_journals, m_isExecuting})) {
        applyRefusal(*refusal);
        return;
    }
    m_batchProgress.reset();
    emit changed();
}

void QuickCleanupSheetState::applyPreparationError(const std::string& message) {
    // A check that failed (a group that changed, or a sampled pair that proved different) is a
    // refusal as one at execution is: nothing is prepared, and the way on is the re-check.
    m_wasRefused = true;
    m_preparationError = message;
    m_batchProgress.reset();
    m_isPreparing = false;
    emit changed();
}

void QuickCleanupSheetState::applyRefusal(const std::string& message) {
    // Nothing ran, and the batch no longer matches the disk: it is never offered again.
    m_preparedBatch.reset();
    // The methods go with the batch they were checked for; left behind, they would still be
    // counted as links and deletions in confirmationMessage with no plans beside them.
    m_preparedMethods.clear();
    m_wasRefused = true;
    m_preparationError = message;
    m_batchProgress.reset();
    // With the executing flag down and no journals recorded, setActions accepts new lists again.
    m_isExecuting = false;
    emit changed();
}

void QuickCleanupSheetState::applyProgress(const CleanupProgressValue& value) {
    // The whole value is replaced, title included, so figures of two reports never mix.
    m_batchProgress = value;
    emit changed();
}

// Closing the question this way also discards the batch, so another attempt has to go through
// prepareAndConfirm again.
void QuickCleanupSheetState::cancelConfirmation() {
    m_preparedBatch.reset();
    m_preparedMethods.clear();
    m_showsConfirmation = false;
    emit changed();
}

// Changes visibility alone and keeps the prepared batch, unlike cancelConfirmation.
void QuickCleanupSheetState::setShowsConfirmation(bool value) {
    m_showsConfirmation = value;
    emit changed();
}

// Puts the sheet into a busy state with given progress without starting a run, so no handler
// follows from it to clear the flag. The flag not chosen keeps its value.
void QuickCleanupSheetState::seedBusy(bool executing, CleanupProgressValue progress) {
    (executing ? m_isExecuting : m_isPreparing) = true;
    m_batchProgress = std::move(progress);
    emit changed();
}

} // namespace quorvane::app
