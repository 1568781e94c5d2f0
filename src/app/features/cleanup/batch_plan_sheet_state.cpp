/*
 * Holds the keeper and method chosen for each action of a batch cleanup sheet and takes them
 * through preparation and execution. prepare() hands the choices to a worker and stores the
 * resulting batch; execute() runs that batch and stores the journals. Changing a keeper or method
 * drops the batch, so it has to be prepared again, and once journals exist the choices are fixed.
 * The texts and counts are computed on demand from the choice maps, the batch and the journals,
 * and changed() tells the sheet to read them again.
 */
#include "app/features/cleanup/batch_plan_sheet_state.h"

#include "app/features/cleanup/cleanup_text.h"
#include "engine/cleanup/trashed_copies.h"

#include <algorithm>
#include <set>

#include "app/features/cleanup/batch_cleanup_jobs.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/same_action_id.h"
#include "app/features/cleanup/trash_emptying.h"
#include "engine/support/saturating.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// Only groups of duplicate files have copies that could be linked or deleted one by one; an action
// of another kind, such as a reclaimable folder, gets false.
bool batchPlanOffersMethod(const NextBestAction& action) noexcept {
    return action.verificationKind == ActionVerificationKind::exactFile ||
           action.verificationKind == ActionVerificationKind::probableFile;
}

BatchPlanSheetState::BatchPlanSheetState(std::vector<NextBestAction> actions, OnExecuted onExecuted,
                                         std::shared_ptr<CleanupRunner> runner, std::string journalDirectory,
                                         WorkerBridge::Poster outliving, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_onExecuted(std::move(onExecuted)),
      m_runner(cleanupRunnerOr(std::move(runner))), m_journalDirectory(std::move(journalDirectory)),
      m_preparation(this, outliving), m_execution(this, outliving) {
    addInitialChoices();
}

BatchPlanSheetState::~BatchPlanSheetState() = default;

void BatchPlanSheetState::addInitialChoices() {
    // The first target outside every trash is the default keeper whatever the kind; an action
    // without targets gets no keeper, so its preparation fails naming it. A repeated id keeps its
    // first entries.
    const platform::KnownTrashes trashes = platform::KnownTrashes::current(); // read once for all actions
    for (const NextBestAction& action : m_actions) {
        // An existing entry is left alone, which is also what preserves the user's choice when
        // setActions() calls this for a changed list.
        if (!action.targets.empty() && !m_keeperTargetIDs.contains(action.id))
            m_keeperTargetIDs.emplace(action.id, TrashedCopies::defaultKeeperID(action, trashes));
        if (m_methods.contains(action.id)) continue;
        // A trash is never moved into a trash: it is emptied. Asked once, when the action joins.
        m_expectedEffects.emplace(action.id, expectedRunEffect(action, trashes));
        // The expected effect must already be stored: offeredMethods() reads it through
        // runEffect() while there is no plan, and would otherwise see a default effect for a
        // trash.
        const std::vector<CleanupExecutionMethod> offered = offeredMethods(action);
        // An empty offer means a folder without a picker, which still needs an entry and gets the
        // trash.
        m_methods.emplace(action.id, offered.empty() ? CleanupExecutionMethod::moveToTrash : offered.front());
    }
}

namespace {

// What an action's picker could offer before its plan tells which it takes: the three methods for
// a duplicate-file group; a folder keeps the trash.
std::vector<CleanupExecutionMethod> methodChoices(const NextBestAction& action) {
    if (!batchPlanOffersMethod(action)) return {CleanupExecutionMethod::moveToTrash};
    return {CleanupExecutionMethod::moveToTrash, CleanupExecutionMethod::replaceWithSymbolicLink,
            CleanupExecutionMethod::deletePermanently};
}

} // namespace

const PreparedCleanupPlan* BatchPlanSheetState::planOf(const std::string& actionID) const {
    // Null before a batch is prepared and also for an action that the preparation left out. The
    // pointer leads into m_preparedBatch, so it must not be kept across a change that resets or
    // replaces the batch.
    if (!m_preparedBatch) return nullptr;
    for (const PreparedCleanupPlan& plan : m_preparedBatch->plans()) {
        if (sameActionID(plan.actionID, actionID)) return &plan;
    }
    return nullptr;
}

const PreparedCleanupPlan* BatchPlanSheetState::planOf(const NextBestAction& action) const { return planOf(action.id); }

CleanupRunEffect BatchPlanSheetState::runEffect(const NextBestAction& action) const {
    // What the prepared plan says replaces the expectation stored when the action joined the list.
    if (const PreparedCleanupPlan* plan = planOf(action)) return plan->runEffect();
    const auto expected = m_expectedEffects.find(action.id);
    return expected == m_expectedEffects.end() ? CleanupRunEffect{} : expected->second;
}

std::optional<std::string> BatchPlanSheetState::leftOutReason(const NextBestAction& action) const {
    if (!m_preparedBatch) return std::nullopt;
    // There are two ways to be left out: the preparation refused the action, so it has an entry
    // but no plan to run, or its plan exists but refuses the method now chosen. The second depends
    // on m_methods and is therefore asked anew on each call.
    if (const LeftOutCleanupAction* entry = m_preparedBatch->leftOutEntry(action.id)) return entry->reason;
    const PreparedCleanupPlan* plan = planOf(action);
    if (!plan) return std::nullopt;
    return plan->methodRefusal(method(action));
}

std::optional<BatchActionOutcome> BatchPlanSheetState::actionOutcome(const NextBestAction& action) const {
    using Kind = BatchActionOutcome::Kind;
    if (m_journals.empty()) return std::nullopt;
    // Still answered after the run, because applyRun() keeps the batch. It comes first since a
    // left-out action was never handed to the executor.
    if (auto reason = leftOutReason(action)) return BatchActionOutcome{Kind::leftOut, std::move(*reason)};
    for (const CleanupBatchRefusedPlan& refused : m_refusedPlans) {
        if (sameActionID(refused.actionID, action.id))
            return BatchActionOutcome{Kind::notRun, shownCleanupFailure(refused.reason)};
    }
    for (const CleanupExecutionJournal& journal : m_journals) {
        if (!sameActionID(journal.actionID, action.id)) continue;
        if (journal.status == CleanupExecutionStatus::completed) return BatchActionOutcome{Kind::completed, {}};
        // A partial failure has already changed something on disk, so it is kept apart from a plan
        // that failed as a whole.
        const Kind kind = journal.status == CleanupExecutionStatus::partialFailure ? Kind::partlyDone : Kind::failed;
        return BatchActionOutcome{kind, journalFailureReason(journal).value_or(std::string())};
    }
    return std::nullopt;
}

std::vector<NextBestAction> BatchPlanSheetState::runnableActions() const {
    std::vector<NextBestAction> runnable;
    for (const NextBestAction& action : m_actions) {
        if (!leftOutReason(action)) runnable.push_back(action);
    }
    return runnable;
}

std::int64_t BatchPlanSheetState::runnablePlanCount() const {
    std::int64_t count = 0;
    if (!m_preparedBatch) return count;
    // Adds 1 for each plan that takes its method: 4 plans of which 1 refuses give 3. Actions
    // refused during preparation have no plan here and are not counted.
    for (const PreparedCleanupPlan& plan : m_preparedBatch->plans())
        count += !plan.methodRefusal(method(plan.actionID)).has_value();
    return count;
}

SelectionSavings BatchPlanSheetState::expectedSavings() const {
    return selectionSavings(m_actions, [this](const NextBestAction& action) { return keeper(action); });
}

std::vector<CleanupExecutionMethod> BatchPlanSheetState::offeredMethods(const NextBestAction& action) const {
    const CleanupRunEffect effect = runEffect(action);
    // A folder offers no choice: it keeps the trash (and is left out where its plan does not take it).
    if (!batchPlanOffersMethod(action) && effect.kind != CleanupRunEffect::Kind::trashEmptied) return {};
    // The qualifier is needed because the member function of the same name hides the free one.
    // Without a plan the last argument is null, and the offer rests on the expected effect alone.
    return app::offeredMethods(effect, methodChoices(action), planOf(action));
}

std::int64_t BatchPlanSheetState::permanentFileCount() const {
    std::int64_t files = 0;
    for (const NextBestAction& action : m_actions) {
        if (method(action) != CleanupExecutionMethod::deletePermanently) continue;
        const bool folder = action.verificationKind == ActionVerificationKind::reclaimableDirectory;
        const std::string kept = keeper(action);
        for (const ActionTarget& target : action.targets) {
            // In a duplicate group the keeper stays and is skipped: 3 targets of one item each
            // count 2. A folder has no copy that stays, so its target counts although it is also
            // the keeper entry. The saturating sum stops at the limit instead of overflowing.
            if (folder || target.id != kept) files = saturatingAdd(files, target.affectedItems);
        }
    }
    return files;
}

std::int64_t BatchPlanSheetState::permanentSelectionBytes() const {
    std::int64_t bytes = 0;
    for (const NextBestAction& action : m_actions) {
        if (method(action) == CleanupExecutionMethod::deletePermanently)
            bytes = saturatingAdd(bytes, action.savingsExpectedBytes);
    }
    return bytes;
}

std::int64_t BatchPlanSheetState::permanentSelectionCount() const noexcept {
    std::int64_t count = 0;
    // Counts choices, one per action id, without asking whether a plan takes the method;
    // permanentPlanCount() asks the plans.
    for (const auto& [id, method] : m_methods) count += method == CleanupExecutionMethod::deletePermanently;
    return count;
}

std::int64_t BatchPlanSheetState::symlinkSelectionCount() const noexcept {
    std::int64_t count = 0;
    for (const auto& [id, method] : m_methods) count += method == CleanupExecutionMethod::replaceWithSymbolicLink;
    return count;
}

BatchPlanPhase BatchPlanSheetState::phase() const noexcept {
    // The order decides, as several conditions can hold at once: a batch is set during execution
    // and remains after it, so the running flags come first and the journals come before the
    // batch.
    if (m_isPreparing) return BatchPlanPhase::preparing;
    if (m_isExecuting) return BatchPlanPhase::executing;
    if (!m_journals.empty()) return BatchPlanPhase::done;
    if (m_preparedBatch) return BatchPlanPhase::prepared;
    return BatchPlanPhase::choosing;
}

std::string BatchPlanSheetState::keeper(const NextBestAction& action) const {
    if (const auto entry = m_keeperTargetIDs.find(action.id); entry != m_keeperTargetIDs.end()) return entry->second;
    return TrashedCopies::defaultKeeperID(action);
}

bool BatchPlanSheetState::keeperChoiceEnabled() const noexcept {
    // Also locked while preparing: a batch arriving for the keepers of its start would otherwise
    // keep a copy other than the one the card shows.
    return !m_preparedBatch && !m_isPreparing && !m_isExecuting && m_journals.empty();
}

void BatchPlanSheetState::setKeeper(const NextBestAction& action, const std::string& targetID) {
    // A prepared batch does not block the change but is dropped below, because it was checked for
    // the previous keeper.
    if (m_isPreparing || m_isExecuting || !m_journals.empty()) return;
    m_keeperTargetIDs[action.id] = targetID;
    m_preparedBatch.reset();
    m_preparationError.reset();
    emit changed();
}

CleanupExecutionMethod BatchPlanSheetState::method(const NextBestAction& action) const { return method(action.id); }

CleanupExecutionMethod BatchPlanSheetState::method(const std::string& actionID) const {
    const auto entry = m_methods.find(actionID);
    // An id without an entry counts as moved to the trash, never as deleted permanently.
    return entry == m_methods.end() ? CleanupExecutionMethod::moveToTrash : entry->second;
}

void BatchPlanSheetState::setMethod(const NextBestAction& action, CleanupExecutionMethod method) {
    const std::vector<CleanupExecutionMethod> offered = offeredMethods(action);
    // The offer can be narrower once a plan is known, so the method is checked against what is
    // offered now. A call that fails any of these conditions changes nothing and emits nothing.
    if (std::find(offered.begin(), offered.end(), method) == offered.end() || m_isPreparing || m_isExecuting ||
        !m_journals.empty())
        return;
    m_methods[action.id] = method;
    m_preparedBatch.reset();
    m_preparationError.reset();
    emit changed();
}

std::string BatchPlanSheetState::confirmationDestructiveLabel() const {
    const std::int64_t permanent = permanentSelectionCount();
    // With 3 actions, 3 permanent choices name the deletion, or the emptying if all 3 are trashes;
    // 2 permanent choices fall through to the neutral label. The check for an empty list keeps 0
    // == 0 from counting as all permanent.
    if (!m_actions.empty() && permanent == static_cast<std::int64_t>(m_actions.size())) {
        const bool onlyTrashes = std::all_of(m_actions.begin(), m_actions.end(), [this](const NextBestAction& action) {
            return runEffect(action).kind == CleanupRunEffect::Kind::trashEmptied;
        });
        return cleanupText(onlyTrashes ? "Papierkorb endgültig leeren" : "Ausgewählte Kopien endgültig löschen");
    }
    if (permanent == 0 && symlinkSelectionCount() == 0) return cleanupText("Alle in den Papierkorb verschieben");
    return cleanupText("Ausgewählte Aktionen ausführen");
}

std::string BatchPlanSheetState::confirmationMessage() const {
    const std::int64_t permanent = permanentSelectionCount();
    // Links alone also get this message, since only permanent deletion rules out a recovery.
    if (permanent == 0) {
        return cleanupText("Jede Aktion wird unmittelbar vor der Ausführung erneut geprüft. Schlägt eine fehl, geht "
                           "es mit der nächsten weiter; jede Aktion schreibt ein eigenes Wiederherstellungsprotokoll.");
    }
    return countedText("cleanup.batch.permanent_confirmation", permanent,
                       "%lld Aktion löscht endgültig ohne Papierkorb — diese Dateien lassen sich nicht "
                       "wiederherstellen. Schlägt eine Aktion fehl, geht es mit der nächsten weiter; jede Aktion "
                       "schreibt ein Protokoll der entfernten Pfade.",
                       "%lld Aktionen löschen endgültig ohne Papierkorb — diese Dateien lassen sich nicht "
                       "wiederherstellen. Schlägt eine Aktion fehl, geht es mit der nächsten weiter; jede Aktion "
                       "schreibt ein Protokoll der entfernten Pfade.");
}

std::int64_t BatchPlanSheetState::permanentPlanCount() const {
    std::int64_t count = 0;
    if (!m_preparedBatch) return count;
    for (const PreparedCleanupPlan& plan : m_preparedBatch->plans()) {
        // The chosen method counts only where the plan takes it, so a left-out plan does not add
        // to what the user acknowledges.
        count += method(plan.actionID) == CleanupExecutionMethod::deletePermanently &&
                 !plan.methodRefusal(CleanupExecutionMethod::deletePermanently);
    }
    return count;
}

std::int64_t BatchPlanSheetState::permanentOperationCount() const {
    std::int64_t count = 0;
    if (!m_preparedBatch) return count;
    for (const PreparedCleanupPlan& plan : m_preparedBatch->plans()) {
        // Trashes are passed over because their operations are not copies: a group with 3
        // operations beside a trash with 200 gives 3.
        if (method(plan.actionID) == CleanupExecutionMethod::deletePermanently &&
            !plan.methodRefusal(CleanupExecutionMethod::deletePermanently) &&
            plan.runEffect().kind != CleanupRunEffect::Kind::trashEmptied)
            count += static_cast<std::int64_t>(plan.operations.size());
    }
    return count;
}

std::string BatchPlanSheetState::acknowledgementText() const {
    // Links move the copies into the trash too, before the link takes their place.
    const std::int64_t permanentPlans = permanentPlanCount();
    // Without a batch the count is 0, so this return also guards the use of m_preparedBatch below.
    if (permanentPlans == 0) {
        return cleanupText("Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle bestätigten "
                           "Kopien in den Papierkorb verschoben werden.");
    }
    const auto& plans = m_preparedBatch->plans();
    const auto trashPlans =
        static_cast<std::int64_t>(std::count_if(plans.begin(), plans.end(), [](const PreparedCleanupPlan& plan) {
            return plan.runEffect().kind == CleanupRunEffect::Kind::trashEmptied;
        }));
    // A trash with more items than one plan confirms is emptied in part: said before the user agrees.
    std::string inPart;
    for (const PreparedCleanupPlan& plan : plans) {
        if (const auto note = trashEmptiedInPartNote(plan.runEffect())) inPart += " " + *note;
    }
    const std::string emptied = cleanupText("Ich habe die Auswahl geprüft und verstehe, dass der Inhalt jedes "
                                            "gewählten Papierkorbs endgültig gelöscht wird – ohne Wiederherstellung.");
    // When there are as many trashes as runnable plans, the text speaks of trash contents alone
    // and mentions no copies to keep.
    if (trashPlans == runnablePlanCount()) return emptied + inPart;
    // A trash's items are no copies: the copies deleted for good are counted, the trashes named.
    const std::int64_t gone = permanentOperationCount();
    std::string text;
    // Permanent plans exist here, but they delete no copies: a trash beside a group that moves to
    // the trash. The sentence about the trash is added further down.
    if (gone == 0) {
        text = cleanupText("Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle bestätigten Kopien "
                           "in den Papierkorb verschoben werden.");
    } else if (permanentPlans == runnablePlanCount()) {
        // No runnable plan moves copies to the trash. Two groups with 3 and 2 operations plus one
        // trash, all permanent, make 3 of 3 plans and the text says "alle 5".
        text = countedText("cleanup.batch.acknowledge_permanent", gone,
                           "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass die %lld bestätigte Kopie "
                           "endgültig gelöscht wird – ohne Papierkorb, ohne Wiederherstellung.",
                           "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle %lld bestätigten "
                           "Kopien endgültig gelöscht werden – ohne Papierkorb, ohne Wiederherstellung.");
    } else {
        // Some copies go for good and others to the trash: if a further group that keeps the trash
        // joins that example, 3 of 4 plans are permanent and the text names 5 copies and "alle
        // übrigen".
        text = countedText("cleanup.batch.acknowledge_mixed", gone,
                           "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass %lld bestätigte Kopie "
                           "endgültig gelöscht wird – ohne Papierkorb, ohne Wiederherstellung – und alle übrigen in "
                           "den Papierkorb verschoben werden.",
                           "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass %lld bestätigte Kopien "
                           "endgültig gelöscht werden – ohne Papierkorb, ohne Wiederherstellung – und alle übrigen in "
                           "den Papierkorb verschoben werden.");
    }
    if (trashPlans > 0) {
        text += " " + cleanupText("Der Inhalt jedes gewählten Papierkorbs wird endgültig gelöscht – ohne "
                                  "Wiederherstellung.");
    }
    return text + inPart;
}

void BatchPlanSheetState::prepare() {
    if (m_isPreparing || m_isExecuting) return;
    // The result of an earlier attempt is cleared first, so its error cannot stand beside the new
    // one.
    m_preparationError.reset();
    m_wasRefused = false;
    m_refusedPlans.clear();
    // The maps hold one entry per id: a repeated id could not say whose keeper or method it is.
    if (auto repeated = repeatedActionError(m_actions)) {
        m_preparationError = std::move(repeated);
        emit changed();
        return;
    }
    // Set before the job starts, so the choices are locked and a second call returns at once.
    m_isPreparing = true;
    emit changed();

    // An action whose preparation is refused is left out with its reason; the others are prepared.
    CleanupJob<PreparedCleanupBatch> job =
        batchPreparationJob(m_runner, m_actions, m_keeperTargetIDs, true, m_onDisproved, true);
    job.finished = [this](PreparedCleanupBatch batch) {
        m_preparedBatch = std::move(batch);
        // A tick given to an earlier batch does not confirm this one.
        m_understandsExecution = false;
        // Both callbacks clear the flag before changed(), so the sheet reads a finished
        // preparation and unlocks.
        m_isPreparing = false;
        emit changed();
    };
    job.failed = [this](const std::string& message) {
        m_preparationError = message;
        m_isPreparing = false;
        emit changed();
    };
    m_preparation.start(std::move(job));
}

void BatchPlanSheetState::execute() {
    // A batch whose plans all refuse their methods has nothing to run, so no job is started.
    if (!m_preparedBatch || m_isExecuting || runnablePlanCount() == 0) return;
    m_preparationError.reset();
    if (auto repeated = repeatedActionError(m_actions)) {
        m_preparationError = std::move(repeated);
        emit changed();
        return;
    }
    m_isExecuting = true;
    emit changed();

    // The method map as it stands when the run starts; later choices do not reach it. An action left
    // out (its preparation refused, or its plan takes no method of its own) is not handed to the
    // executor, which runs only the plans of the actions it is handed; a plan that fails does not
    // stop the next.
    std::vector<NextBestAction> runnable = runnableActions();
    CleanupJob<CleanupBatchRun> job =
        batchExecutionJob(m_runner, runnable, *m_preparedBatch, m_methods, m_journalDirectory, m_onExecuted);
    // The callback holds its own copy of the batch and the list that was run, so the result is
    // matched to these and not to later state. The list is moved only now, after the job above has
    // received its copy.
    job.finished = [this, batch = *m_preparedBatch, actions = std::move(runnable)](CleanupBatchRun run) {
        applyRun(std::move(run), batch, actions);
    };
    job.failed = [this](const std::string& message) { applyRefusal(message); };
    m_execution.start(std::move(job));
}

void BatchPlanSheetState::applyRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                   const std::vector<NextBestAction>& actions) {
    // The braces fill BatchRunFields by position, so their order must match the struct. The fields
    // refer to this object's members, which takeBatchRun writes directly. If nothing ran it writes
    // none of them, and applyRefusal() has to end the execution.
    if (const auto refusal =
            takeBatchRun(std::move(run), batch, actions,
                         {m_preparationError, m_wasRefused, m_journals, m_isExecuting, &m_refusedPlans})) {
        applyRefusal(*refusal);
        return;
    }
    emit changed();
}

void BatchPlanSheetState::applyRefusal(const std::string& message) {
    // Nothing ran, and the batch no longer matches the disk: it is never offered again; the keepers
    // and methods are free until the re-check.
    m_preparedBatch.reset();
    // Reached both from a failed job and from a run in which nothing ran. With the batch gone and
    // no journals, phase() returns to choosing.
    m_wasRefused = true;
    m_preparationError = message;
    m_isExecuting = false;
    emit changed();
}

void BatchPlanSheetState::setUnderstandsExecution(bool value) {
    m_understandsExecution = value;
    emit changed();
}

void BatchPlanSheetState::setShowsExecutionConfirmation(bool value) {
    m_showsExecutionConfirmation = value;
    emit changed();
}

void BatchPlanSheetState::setActions(std::vector<NextBestAction> actions) {
    // Counts every offered list, also one that is ignored by the next line.
    ++m_actionListOffers;
    // Only the ids are compared, so a list with the same ids but other details is not taken over.
    // A running or finished run keeps the list it was started with.
    if (m_isExecuting || !m_journals.empty() || actionIDsOf(actions) == actionIDsOf(m_actions)) return;
    m_actions = std::move(actions);
    std::set<std::string> ids;
    for (const NextBestAction& action : m_actions) ids.insert(action.id);
    // The three maps are trimmed alike and then filled up. Going from A, B to B, C removes A,
    // keeps what was chosen for B and gives C its defaults.
    std::erase_if(m_keeperTargetIDs, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(m_methods, [&](const auto& entry) { return !ids.contains(entry.first); });
    // An effect left behind would survive the return of its action, because emplace does not
    // overwrite an existing entry.
    std::erase_if(m_expectedEffects, [&](const auto& entry) { return !ids.contains(entry.first); });
    addInitialChoices();
    emit changed();
}

void BatchPlanSheetState::seed(PreparedCleanupBatch batch, std::vector<CleanupExecutionJournal> journals) {
    // Sets a prepared or finished state directly, without a job. The keepers are read from the
    // plans so that the cards show the copy each plan keeps; this must happen before the batch is
    // moved away.
    for (const PreparedCleanupPlan& plan : batch.plans()) m_keeperTargetIDs[plan.actionID] = plan.canonicalTargetID;
    m_preparedBatch = std::move(batch);
    m_journals = std::move(journals);
    emit changed();
}

} // namespace quorvane::app
