#include "app/features/cleanup/action_plan_sheet_state.h"

#include <algorithm>

#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/trash_emptying.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/support/unicode.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

ActionPlanSheetState::ActionPlanSheetState(NextBestAction action, OnExecuted onExecuted,
                                           std::shared_ptr<CleanupRunner> runner, std::string journalDirectory,
                                           WorkerBridge::Poster outliving, QObject* parent)
    : QObject(parent), m_action(std::move(action)), m_onExecuted(std::move(onExecuted)),
      m_runner(cleanupRunnerOr(std::move(runner))), m_journalDirectory(std::move(journalDirectory)),
      m_expectedEffect(expectedRunEffect(m_action)), m_preparation(this, outliving), m_execution(this, outliving) {
    if (!m_action.targets.empty()) m_keeperTargetID = TrashedCopies::defaultKeeperID(m_action);
    // A trash is never moved into a trash: its one method is emptying it.
    const std::vector<CleanupExecutionMethod> offered = offeredMethods();
    if (!offered.empty()) m_executionMethod = offered.front();
}

ActionPlanSheetState::~ActionPlanSheetState() = default;

ActionPlanPhase ActionPlanSheetState::phase() const noexcept {
    if (m_isPreparing) return ActionPlanPhase::preparing;
    if (m_isExecuting) return ActionPlanPhase::executing;
    if (!m_preparedPlan) return ActionPlanPhase::choosing;
    if (m_executionJournal) return ActionPlanPhase::done;
    return ActionPlanPhase::prepared;
}

std::string ActionPlanSheetState::preparedSummary() const {
    const auto count = static_cast<std::int64_t>(m_preparedPlan ? m_preparedPlan->operations.size() : 0);
    return QVStrings::plural("cleanup.preparation.passed", count,
                             "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; %@ Kandidat ist für die "
                             "abschließende Einzelprüfung bereit.",
                             "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; %@ Kandidaten sind für die "
                             "abschließende Einzelprüfung bereit.");
}

bool ActionPlanSheetState::prepareEnabled() const noexcept {
    return !m_isPreparing && m_keeperTargetID && !m_action.targets.empty();
}

bool ActionPlanSheetState::checksumSwitchOffered() const noexcept {
    return m_action.verificationKind == ActionVerificationKind::exactFile ||
           m_action.verificationKind == ActionVerificationKind::probableFile;
}

bool ActionPlanSheetState::preparationProvesBytes() const noexcept {
    return m_verifyChecksums || m_action.verificationKind == ActionVerificationKind::probableFile;
}

namespace {

// What the single sheet offers at most: never a permanent deletion but a trash's emptying.
const std::vector<CleanupExecutionMethod> kSingleChoices = {CleanupExecutionMethod::moveToTrash,
                                                            CleanupExecutionMethod::replaceWithSymbolicLink};

} // namespace

CleanupRunEffect ActionPlanSheetState::runEffect() const noexcept {
    return m_preparedPlan ? m_preparedPlan->runEffect() : m_expectedEffect;
}

std::vector<CleanupExecutionMethod> ActionPlanSheetState::offeredMethods() const {
    return app::offeredMethods(runEffect(), kSingleChoices, m_preparedPlan ? &*m_preparedPlan : nullptr);
}

std::optional<std::string> ActionPlanSheetState::noMethodReason() const {
    return m_preparedPlan ? app::noMethodReason(*m_preparedPlan, kSingleChoices) : std::nullopt;
}

bool ActionPlanSheetState::confirmationEnabled() const {
    return m_understandsExecution && !m_isExecuting && !offeredMethods().empty();
}

void ActionPlanSheetState::preparePlan() {
    if (!m_keeperTargetID) return;
    const std::string keeper = *m_keeperTargetID;
    m_isPreparing = true;
    m_preparationError.reset();
    m_wasRefused = false;
    emit changed();

    CleanupJob<PreparedCleanupPlan> job;
    job.work = [runner = m_runner, action = m_action, keeper, verify = preparationProvesBytes()](
                   const CleanupProgress&) { return runner->prepare(action, keeper, verify); };
    job.alwaysFailed = [onDisproved = m_onDisproved, id = m_action.id](const std::exception_ptr& thrown) {
        if (onDisproved && provedDifferent(thrown)) onDisproved(id);
    };
    job.finished = [this](PreparedCleanupPlan plan) { applyPlan(std::move(plan)); };
    job.failed = [this](const std::string& message) { applyPreparationError(message); };
    m_preparation.start(std::move(job));
}

void ActionPlanSheetState::applyPlan(PreparedCleanupPlan plan) {
    // A plan prepared for a keeper that is no longer chosen would keep the other copy: dropped,
    // and the preparation is offered again for the keeper now chosen.
    const bool forCurrentKeeper = plan.verificationKind == CleanupVerificationKind::reclaimableDirectory ||
                                  (m_keeperTargetID && unicode::equalNFC(plan.canonicalTargetID, *m_keeperTargetID));
    if (forCurrentKeeper) {
        m_preparedPlan = std::move(plan);
        // A tick given to an earlier plan does not confirm this one.
        m_understandsExecution = false;
        // The plan may take other methods than expected (a trash found only now, a folder holding
        // one): the method is one it takes, if any.
        const std::vector<CleanupExecutionMethod> offered = offeredMethods();
        if (!offered.empty() && std::find(offered.begin(), offered.end(), m_executionMethod) == offered.end())
            m_executionMethod = offered.front();
    }
    m_isPreparing = false;
    emit changed();
}

void ActionPlanSheetState::executePlan() {
    if (!m_preparedPlan) return;
    // A method the plan does not take is never run: the executor would refuse it anyway.
    const std::vector<CleanupExecutionMethod> offered = offeredMethods();
    if (std::find(offered.begin(), offered.end(), m_executionMethod) == offered.end()) return;
    m_isExecuting = true;
    m_preparationError.reset();
    emit changed();

    CleanupJob<CleanupExecutionJournal> job;
    job.work = [runner = m_runner, action = m_action, plan = *m_preparedPlan, method = m_executionMethod,
                folder = m_journalDirectory](const CleanupProgress&) {
        return runner->execute(action, plan, method, folder);
    };
    // The report belongs to the window: it is made also when the sheet has closed meanwhile.
    job.always = [onExecuted = m_onExecuted](const CleanupExecutionJournal& journal) {
        if (const auto report = executedReport({journal}); report && onExecuted) onExecuted(*report);
    };
    job.finished = [this](CleanupExecutionJournal journal) { applyJournal(journal); };
    job.failed = [this](const std::string& message) { applyRefusal(message); };
    m_execution.start(std::move(job));
}

void ActionPlanSheetState::applyJournal(const CleanupExecutionJournal& journal) {
    m_executionJournal = journal;
    if (journal.status != CleanupExecutionStatus::completed) {
        std::string retry = QVStrings::format("cleanup.execution.retry",
                                              "Ausführung mit Status %@ gestoppt. Vor dem nächsten Versuch "
                                              "Protokoll %@ prüfen.",
                                              {title(journal.status), journal.id});
        // The reason first: the journal is where the details stand, not the only place it is said.
        const auto reason = journalFailureReason(journal);
        m_preparationError = reason ? *reason + " " + retry : std::move(retry);
    }
    m_isExecuting = false;
    emit changed();
}

void ActionPlanSheetState::applyPreparationError(const std::string& message) {
    m_preparationError = message;
    m_isPreparing = false;
    emit changed();
}

void ActionPlanSheetState::applyRefusal(const std::string& message) {
    // The plan no longer matches the disk (or could not be proved): it is never offered again, and
    // the sheet goes back to preparing, now as a re-check.
    m_preparedPlan.reset();
    m_wasRefused = true;
    m_preparationError = message;
    m_isExecuting = false;
    emit changed();
}

void ActionPlanSheetState::chooseKeeper(const std::string& targetID) {
    if (!keeperChoiceEnabled()) return;
    m_keeperTargetID = targetID;
    m_preparedPlan.reset();
    m_preparationError.reset();
    emit changed();
}

void ActionPlanSheetState::requestConfirmation() { setShowsExecutionConfirmation(true); }

void ActionPlanSheetState::setVerifyChecksumsOnExecution(bool value) {
    m_verifyChecksums = value;
    emit changed();
}

void ActionPlanSheetState::setExecutionMethod(CleanupExecutionMethod value) {
    // Permanent deletion is chosen here only as a trash's emptying, and a trash only so.
    const std::vector<CleanupExecutionMethod> offered = offeredMethods();
    if (std::find(offered.begin(), offered.end(), value) == offered.end() || !methodChoiceEnabled()) return;
    m_executionMethod = value;
    emit changed();
}

void ActionPlanSheetState::seed(PreparedCleanupPlan plan, std::optional<CleanupExecutionJournal> journal) {
    m_keeperTargetID = plan.canonicalTargetID;
    m_preparedPlan = std::move(plan);
    m_executionJournal = std::move(journal);
    emit changed();
}

void ActionPlanSheetState::setUnderstandsExecution(bool value) {
    m_understandsExecution = value;
    emit changed();
}

void ActionPlanSheetState::setShowsExecutionConfirmation(bool value) {
    m_showsExecutionConfirmation = value;
    emit changed();
}

} // namespace quorvane::app
