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
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The quick duplicate cleanup sheet's state and workflow, on the main thread: which groups take
// part, the copy each keeps and its method, the proof box, the prepared batch with its frozen
// methods, the confirmation, the run's journals and its progress. It starts from fixed values on
// every presentation and is never stored. Preparation and execution run on workers through the
// runner; a run that moved anything reports the groups whose journal completed through `onExecuted`
// (see executedReport), also after the sheet closed. Every assignment emits changed().
// The sheet's subtitle: "Exakte Dateiduplikate · …" only when every group was proven by full
// digests; groups only sampled are named as probable copies.
std::string quickCleanupSubtitle(const std::vector<NextBestAction>& actions);

class QuickCleanupSheetState final : public QObject {
    Q_OBJECT

public:
    using OnExecuted = std::function<void(const std::vector<std::string>&)>;
    // With an action's id, when the preparation's full comparison found that group's copies
    // different; also after the sheet closed.
    using OnDisproved = std::function<void(const std::string& actionID)>;

    // `outliving`: the view model's poster, through which outcomes arrive. `journalDirectory`: the
    // application's journal folder.
    QuickCleanupSheetState(std::vector<NextBestAction> actions, OnExecuted onExecuted,
                           std::shared_ptr<CleanupRunner> runner, std::string journalDirectory,
                           WorkerBridge::Poster outliving, QObject* parent = nullptr);
    ~QuickCleanupSheetState() override;

    // The window's newer list. Identifiers are compared first; view state keyed by identifier
    // survives, so groups that left the list leave the table and their choices are ignored.
    void setActions(std::vector<NextBestAction> actions);
    void setOnDisproved(OnDisproved onDisproved) { m_onDisproved = std::move(onDisproved); }

    const std::vector<NextBestAction>& actions() const noexcept { return m_actions; }
    const std::set<std::string>& selectedActionIDs() const noexcept { return m_selectedActionIDs; }
    const std::map<std::string, std::string>& keeperTargetIDs() const noexcept { return m_keeperTargetIDs; }
    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID() const noexcept { return m_methods; }
    const std::optional<PreparedCleanupBatch>& preparedBatch() const noexcept { return m_preparedBatch; }
    const std::map<std::string, CleanupExecutionMethod>& preparedMethods() const noexcept { return m_preparedMethods; }
    const std::optional<std::string>& preparationError() const noexcept { return m_preparationError; }
    bool isPreparing() const noexcept { return m_isPreparing; }
    bool isExecuting() const noexcept { return m_isExecuting; }
    bool verifyChecksumsOnExecution() const noexcept { return m_verifyChecksums; }
    bool showsConfirmation() const noexcept { return m_showsConfirmation; }
    const std::vector<CleanupExecutionJournal>& journals() const noexcept { return m_journals; }
    const std::optional<CleanupProgressValue>& batchProgress() const noexcept { return m_batchProgress; }
    // Whether the last check or execution was refused (a preparation failed, or a plan threw:
    // stale, changed, not proved). Before any group ran nothing is prepared: the sheet offers the
    // re-check and not the cleanup; after some ran the sheet is finished and shows the refusal
    // beside their outcome. A new preparation clears it.
    bool wasRefused() const noexcept { return m_wasRefused; }

    // Derived values.
    std::vector<NextBestAction> selectedActions() const;
    std::int64_t selectedExpectedBytes() const;
    std::int64_t symlinkCount() const;
    // The copies the selected groups set to "Endgültig" would delete: every copy but the kept one.
    std::int64_t permanentCopyCount() const;
    bool selectionHasSampledGroups() const;
    // Counts, not sets, decide (an empty list counts as all selected). Groups that name a copy in a
    // trash are not counted: "all" never takes them in.
    bool allSelected() const { return m_selectedActionIDs.size() >= selectableCount(); }
    bool isBusy() const noexcept { return m_isPreparing || m_isExecuting; }
    // The rows take no input while busy and once a run left journals.
    bool rowsLocked() const noexcept { return isBusy() || !m_journals.empty(); }
    // Every returned journal completed and there is one per prepared plan.
    bool runFullyCompleted() const;
    // What the proof box means for the selection: groups that only matched by size and sampled
    // reads are proved whatever it says; it decides whether groups hashed whole are read again.
    std::string checksumExplanation() const;
    std::string confirmationMessage() const;
    std::string executionSummary() const;

    // The row bindings. Every write, the current value included, drops a prepared batch.
    bool isSelected(const std::string& actionID) const { return m_selectedActionIDs.contains(actionID); }
    void setSelected(const std::string& actionID, bool selected);
    // The stored keeper, else the first target's id, else "".
    std::string keeperTargetID(const NextBestAction& action) const;
    void setKeeperTargetID(const std::string& actionID, const std::string& targetID);
    CleanupExecutionMethod method(const std::string& actionID) const;
    void setMethod(const std::string& actionID, CleanupExecutionMethod method);
    // The column header's control: all when not all are selected, else none.
    void toggleAll();
    void setVerifyChecksumsOnExecution(bool value);

    // Drops the prepared batch, its frozen methods and the error.
    void invalidatePreparedState();
    // Prepares the selected groups; on success the confirmation opens. Nothing with no selection.
    void prepareAndConfirm();
    // The confirmation's destructive button. Nothing without a prepared batch.
    void executePreparedBatch();
    // The confirmation's "Abbrechen": the batch and its methods are dropped, nothing else.
    void cancelConfirmation();
    // The confirmation closed some other way (the window closing it).
    void setShowsConfirmation(bool value);

    // For the QA snapshots: the state as a running preparation or execution shows it, without
    // running either.
    void seedBusy(bool executing, CleanupProgressValue progress);

signals:
    void changed();

private:
    // Looks each of m_actions up in the trashes once, for the default keepers and m_namesTrashedCopy.
    void adoptEntries();
    void applyBatch(PreparedCleanupBatch batch, std::map<std::string, CleanupExecutionMethod> methods);
    // `batch` and `actions`: what the run was handed.
    void applyRun(CleanupBatchRun run, const PreparedCleanupBatch& batch, const std::vector<NextBestAction>& actions);
    void applyPreparationError(const std::string& message);
    void applyRefusal(const std::string& message);
    void applyProgress(const CleanupProgressValue& value);

    std::vector<NextBestAction> m_actions;
    // Per action of m_actions: whether it names a copy in a trash (never selectable). Judged when the
    // actions arrive, not on every count: the judgement reads the mount table and the disk.
    std::vector<bool> m_namesTrashedCopy;
    OnExecuted m_onExecuted;
    OnDisproved m_onDisproved;
    std::shared_ptr<CleanupRunner> m_runner;
    std::string m_journalDirectory;

    std::size_t selectableCount() const;

    std::set<std::string> m_selectedActionIDs;
    std::map<std::string, std::string> m_keeperTargetIDs;
    std::map<std::string, CleanupExecutionMethod> m_methods;
    std::optional<PreparedCleanupBatch> m_preparedBatch;
    std::map<std::string, CleanupExecutionMethod> m_preparedMethods;
    std::optional<std::string> m_preparationError;
    bool m_isPreparing = false;
    bool m_isExecuting = false;
    bool m_verifyChecksums = true;
    bool m_showsConfirmation = false;
    std::vector<CleanupExecutionJournal> m_journals;
    std::optional<CleanupProgressValue> m_batchProgress;
    bool m_wasRefused = false;

    CleanupRun m_preparation;
    CleanupRun m_execution;
};

} // namespace quorvane::app
