#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "app/features/cleanup/cleanup_run.h"
#include "app/services/cleanup_runner.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The phase the single-action plan sheet is in, derived from its fields (first match wins).
enum class ActionPlanPhase { preparing, executing, choosing, done, prepared };

// The single-action plan sheet's state and workflow: the keeper, the prepared plan, the method, the
// acknowledgement, the confirmation and the journal, on the main thread. It starts from fixed
// values on every presentation and is never stored. Preparation and execution run on workers
// through the runner; a run that moved anything reports through `onExecuted` (with the action's id
// when it completed; see executedReport), also after the sheet closed. Every assignment emits changed().
class ActionPlanSheetState final : public QObject {
    Q_OBJECT

public:
    using OnExecuted = std::function<void(const std::vector<std::string>&)>;
    // With the action's id, when the preparation's full comparison found a sampled group's copies
    // different; also after the sheet closed.
    using OnDisproved = std::function<void(const std::string& actionID)>;

    // `outliving`: the view model's poster, through which outcomes arrive (and `onExecuted` runs
    // while the view model lives). `journalDirectory`: the application's journal folder.
    ActionPlanSheetState(NextBestAction action, OnExecuted onExecuted, std::shared_ptr<CleanupRunner> runner,
                         std::string journalDirectory, WorkerBridge::Poster outliving, QObject* parent = nullptr);
    ~ActionPlanSheetState() override;

    const NextBestAction& action() const noexcept { return m_action; }
    void setOnDisproved(OnDisproved onDisproved) { m_onDisproved = std::move(onDisproved); }
    const std::optional<std::string>& keeperTargetID() const noexcept { return m_keeperTargetID; }
    const std::optional<PreparedCleanupPlan>& preparedPlan() const noexcept { return m_preparedPlan; }
    bool verifyChecksumsOnExecution() const noexcept { return m_verifyChecksums; }
    bool isPreparing() const noexcept { return m_isPreparing; }
    const std::optional<std::string>& preparationError() const noexcept { return m_preparationError; }
    CleanupExecutionMethod executionMethod() const noexcept { return m_executionMethod; }
    bool understandsExecution() const noexcept { return m_understandsExecution; }
    bool showsExecutionConfirmation() const noexcept { return m_showsExecutionConfirmation; }
    bool isExecuting() const noexcept { return m_isExecuting; }
    const std::optional<CleanupExecutionJournal>& executionJournal() const noexcept { return m_executionJournal; }
    // Whether the last execution was refused (it threw: a stale or changed plan, a failed re-check
    // or proof): its plan is gone and the preparation is offered as a re-check until one starts.
    bool wasRefused() const noexcept { return m_wasRefused; }

    ActionPlanPhase phase() const noexcept;
    // "Erneute Prüfung bestanden: …" with the plan's operation count (0 without a plan), grouped.
    std::string preparedSummary() const;

    // Availability (the layout attaches these to its controls).
    bool prepareOffered() const noexcept { return !m_preparedPlan; }
    bool prepareEnabled() const noexcept;
    bool confirmationOffered() const noexcept { return m_preparedPlan && !m_executionJournal; }
    // Also not while the plan takes no method the sheet offers.
    bool confirmationEnabled() const;
    bool closeOffered() const noexcept { return m_preparedPlan && m_executionJournal; }
    bool checksumSwitchOffered() const noexcept;
    // The keeper is chosen until a run starts; the method while a plan waits for its run. What ran
    // (or runs) is never rechosen.
    bool keeperChoiceEnabled() const noexcept { return !m_isExecuting && !m_executionJournal; }
    bool methodChoiceEnabled() const noexcept { return m_preparedPlan && !m_isExecuting && !m_executionJournal; }
    // Whether the preparation proves the copies' bytes: the switch, and always for a group that
    // only matched by size and sampled reads.
    bool preparationProvesBytes() const noexcept;
    // The methods the method choice offers: the trash, and a link, as far as the prepared plan takes
    // them (never a link for a reclaimable folder, whose link would point at itself); for a trash
    // folder only its emptying for good; none for a plan that takes neither (a folder holding a trash).
    std::vector<CleanupExecutionMethod> offeredMethods() const;
    // Why the prepared plan can run with no method the sheet offers; none otherwise.
    std::optional<std::string> noMethodReason() const;
    // What a run does: the prepared plan's effect, before it the one expected for the action (asked
    // once, when the sheet opens).
    CleanupRunEffect runEffect() const noexcept;

    // The operations.
    void preparePlan();
    void executePlan();
    // Ignored while the keeper choice is locked.
    void chooseKeeper(const std::string& targetID);
    void requestConfirmation();
    void setVerifyChecksumsOnExecution(bool value);
    // Ignored for a method the choice does not offer, and while it is locked.
    void setExecutionMethod(CleanupExecutionMethod value);
    void setUnderstandsExecution(bool value);
    // Closing the confirmation by either button.
    void setShowsExecutionConfirmation(bool value);

    // For the QA snapshots: the state as a preparation and, when given, an execution left it,
    // without running either.
    void seed(PreparedCleanupPlan plan, std::optional<CleanupExecutionJournal> journal);

signals:
    void changed();

private:
    void applyPlan(PreparedCleanupPlan plan);
    void applyJournal(const CleanupExecutionJournal& journal);
    void applyPreparationError(const std::string& message);
    void applyRefusal(const std::string& message);

    NextBestAction m_action;
    OnExecuted m_onExecuted;
    OnDisproved m_onDisproved;
    std::shared_ptr<CleanupRunner> m_runner;
    std::string m_journalDirectory;
    CleanupRunEffect m_expectedEffect;

    std::optional<std::string> m_keeperTargetID;
    std::optional<PreparedCleanupPlan> m_preparedPlan;
    bool m_verifyChecksums = true;
    bool m_isPreparing = false;
    std::optional<std::string> m_preparationError;
    CleanupExecutionMethod m_executionMethod = CleanupExecutionMethod::moveToTrash;
    bool m_understandsExecution = false;
    bool m_showsExecutionConfirmation = false;
    bool m_isExecuting = false;
    std::optional<CleanupExecutionJournal> m_executionJournal;
    bool m_wasRefused = false;

    CleanupRun m_preparation;
    CleanupRun m_execution;
};

} // namespace quorvane::app
