#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "app/features/cleanup/cleanup_run.h"
#include "app/services/cleanup_runner.h"
#include "app/state/selection_savings.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// What became of one action in the last run: completed, part of it done before an operation
// failed, nothing done (an operation failed at once, or the executor refused the plan), or left out
// (its preparation refused, or its plan takes no method of its own); with the reason.
struct BatchActionOutcome {
    enum class Kind { completed, partlyDone, failed, notRun, leftOut };
    Kind kind = Kind::completed;
    std::string reason; // German; empty for completed
};

// The phase the combined plan sheet is in, derived from its fields (first match wins).
enum class BatchPlanPhase { preparing, executing, done, prepared, choosing };

// Whether an action offers a choice of method: only duplicate-file groups; every other kind keeps
// the trash (a folder replaced by a link, or deleted outright, is not offered), but a trash folder,
// which only its emptying serves (BatchPlanSheetState::offeredMethods).
bool batchPlanOffersMethod(const NextBestAction& action) noexcept;

// The combined plan sheet's state and workflow: per action a keeper and a method, one prepared
// batch for all of them, the acknowledgement, the confirmation and the journals of the run, on the
// main thread. It starts from fixed values on every presentation and is never stored. Preparation
// and execution run on workers through the runner; a run that moved anything reports its completed
// actions through `onExecuted` (see executedReport), also after the sheet closed. Every assignment emits changed().
class BatchPlanSheetState final : public QObject {
    Q_OBJECT

public:
    using OnExecuted = std::function<void(const std::vector<std::string>&)>;
    // With an action's id, when the preparation's full comparison found that group's copies
    // different; also after the sheet closed.
    using OnDisproved = std::function<void(const std::string& actionID)>;

    // `outliving`: the view model's poster, through which outcomes arrive. `journalDirectory`: the
    // application's journal folder.
    BatchPlanSheetState(std::vector<NextBestAction> actions, OnExecuted onExecuted,
                        std::shared_ptr<CleanupRunner> runner, std::string journalDirectory,
                        WorkerBridge::Poster outliving, QObject* parent = nullptr);
    ~BatchPlanSheetState() override;

    const std::vector<NextBestAction>& actions() const noexcept { return m_actions; }
    void setOnDisproved(OnDisproved onDisproved) { m_onDisproved = std::move(onDisproved); }
    const std::map<std::string, std::string>& keeperTargetIDs() const noexcept { return m_keeperTargetIDs; }
    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID() const noexcept { return m_methods; }
    const std::optional<PreparedCleanupBatch>& preparedBatch() const noexcept { return m_preparedBatch; }
    const std::optional<std::string>& preparationError() const noexcept { return m_preparationError; }
    bool isPreparing() const noexcept { return m_isPreparing; }
    bool understandsExecution() const noexcept { return m_understandsExecution; }
    bool showsExecutionConfirmation() const noexcept { return m_showsExecutionConfirmation; }
    bool isExecuting() const noexcept { return m_isExecuting; }
    const std::vector<CleanupExecutionJournal>& journals() const noexcept { return m_journals; }

    // Derived on every read.
    // The actions' savings with every byte counted once, each group keeping its chosen copy: with
    // the initial choices the band's figure for the same selection.
    SelectionSavings expectedSavings() const;
    std::int64_t expectedBytes() const { return expectedSavings().bytes; }
    std::int64_t permanentSelectionCount() const noexcept;
    std::int64_t symlinkSelectionCount() const noexcept;
    BatchPlanPhase phase() const noexcept;

    // The keeper choice of an action: its entry, else its first target, else "".
    std::string keeper(const NextBestAction& action) const;
    // Stores the keeper and drops the prepared batch and the error. Ignored while a preparation or
    // an execution runs and once a run returned journals (the choice is locked then).
    void setKeeper(const NextBestAction& action, const std::string& targetID);
    // The method of an action (the trash without an entry).
    CleanupExecutionMethod method(const NextBestAction& action) const;
    CleanupExecutionMethod method(const std::string& actionID) const;
    // What the action's run does: its prepared plan's effect, before it the one expected when the
    // action joined the list (a trash folder's is emptied for good, never moved into a trash).
    CleanupRunEffect runEffect(const NextBestAction& action) const;
    // The methods an action's picker offers: all three for a duplicate-file group, only the
    // permanent deletion for a trash folder, none for other kinds (they keep the trash); once a
    // batch is prepared, only those its plan takes.
    std::vector<CleanupExecutionMethod> offeredMethods(const NextBestAction& action) const;
    // Why the prepared batch runs without this action: its preparation was refused (a copy gone or
    // changed, copies proved different, a trash that cannot be read), or its plan does not take the
    // action's method (a folder holding a trash is moved into no trash). The other actions run.
    std::optional<std::string> leftOutReason(const NextBestAction& action) const;
    // What became of the action in the run, once a run returned journals; none before, and none for
    // an action the run was not handed for another reason.
    std::optional<BatchActionOutcome> actionOutcome(const NextBestAction& action) const;
    // The plans the executor refused in the last run that returned journals.
    const std::vector<CleanupBatchRefusedPlan>& refusedPlans() const noexcept { return m_refusedPlans; }
    // The actions the run is handed: all but those left out.
    std::vector<NextBestAction> runnableActions() const;
    // The prepared plans whose actions run.
    std::int64_t runnablePlanCount() const;
    // Stores the method and, like a keeper, drops the prepared batch and the error: what runs is
    // what was checked and acknowledged. Ignored for a method the action does not offer, while a
    // preparation or an execution runs and once a run returned journals.
    void setMethod(const NextBestAction& action, CleanupExecutionMethod method);
    // What the actions set to permanent deletion remove: their files (all but the kept copy, a
    // folder's every file) and the bytes they are expected to free.
    std::int64_t permanentFileCount() const;
    std::int64_t permanentSelectionBytes() const; // saturating
    // Whether the pickers take a choice now: not from the start of a preparation until its batch
    // is dropped (a refused run drops it), and never after a run.
    bool keeperChoiceEnabled() const noexcept;
    bool methodChoiceEnabled() const noexcept { return keeperChoiceEnabled(); }
    // Whether the last execution was refused (a plan threw: stale, changed, not proved). Before any
    // plan ran its batch is gone and the preparation is offered again; after some ran the sheet is
    // done and shows the refusal beside their outcome. A new preparation clears it.
    bool wasRefused() const noexcept { return m_wasRefused; }

    // The confirmation's texts for the method map as it stands.
    std::string confirmationDestructiveLabel() const;
    std::string confirmationMessage() const;
    // The acknowledgement's text for the prepared batch and its methods: what becomes of the
    // copies, naming how many cannot be recovered when any plan deletes permanently.
    std::string acknowledgementText() const;

    // The operations.
    void prepare();
    void execute();
    void setUnderstandsExecution(bool value);
    void setShowsExecutionConfirmation(bool value);

    // A newer list from the window (the selection after a run). Equal identifiers in equal order
    // change nothing; otherwise the list is taken, the choices of the actions that stay are kept and
    // new actions get the initial ones. The batch, the journals and the error stay. Ignored while a
    // run goes on and after it: the finished sheet goes on listing what it ran, although the
    // executed actions leave the window's selection.
    void setActions(std::vector<NextBestAction> actions);
    // How often a list was handed in, equal or not (a progress tick hands none).
    int actionListOffers() const noexcept { return m_actionListOffers; }

    // For the QA snapshots: the state as a preparation and, when given, a run left it.
    void seed(PreparedCleanupBatch batch, std::vector<CleanupExecutionJournal> journals);

signals:
    void changed();

private:
    void addInitialChoices();
    // The text of a repeated identifier in the list, if any.
    // `batch` and `actions`: what the run was handed.
    void applyRun(CleanupBatchRun run, const PreparedCleanupBatch& batch, const std::vector<NextBestAction>& actions);
    void applyRefusal(const std::string& message);
    // The prepared plan of an action, if any.
    const PreparedCleanupPlan* planOf(const NextBestAction& action) const;
    const PreparedCleanupPlan* planOf(const std::string& actionID) const;
    // The prepared batch's runnable plans set to permanent deletion, and the operations of those
    // that are no trash's (a trash's items are no copies).
    std::int64_t permanentPlanCount() const;
    std::int64_t permanentOperationCount() const;

    std::vector<NextBestAction> m_actions;
    OnExecuted m_onExecuted;
    OnDisproved m_onDisproved;
    std::shared_ptr<CleanupRunner> m_runner;
    std::string m_journalDirectory;

    std::map<std::string, std::string> m_keeperTargetIDs;
    std::map<std::string, CleanupExecutionMethod> m_methods;
    std::map<std::string, CleanupRunEffect> m_expectedEffects;
    std::optional<PreparedCleanupBatch> m_preparedBatch;
    std::optional<std::string> m_preparationError;
    bool m_isPreparing = false;
    bool m_understandsExecution = false;
    bool m_showsExecutionConfirmation = false;
    bool m_isExecuting = false;
    std::vector<CleanupExecutionJournal> m_journals;
    std::vector<CleanupBatchRefusedPlan> m_refusedPlans;
    bool m_wasRefused = false;

    CleanupRun m_preparation;
    CleanupRun m_execution;
    int m_actionListOffers = 0;
};

} // namespace quorvane::app
