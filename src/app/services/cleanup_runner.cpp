/*
 * Forwards the cleanup calls to the engine's static preparers and executors and hands back what
 * they return. A prepared plan or batch goes back to the caller, who passes it in again to execute
 * it; the runner keeps none of it. The only member, the executor seams, is set at construction and
 * read by both execute paths.
 */
#include "app/services/cleanup_runner.h"

#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"

namespace quorvane::app {

PreparedCleanupPlan EngineCleanupRunner::prepare(const NextBestAction& action, const std::string& keeping,
                                                 bool verifyChecksums) {
    // The token lives in this call and is not given to the caller, so a single preparation runs
    // until it returns or throws.
    const NativeScanCancellation cancellation;
    return CleanupPlanPreparer::prepare(action, keeping, verifyChecksums, cancellation);
}

CleanupExecutionJournal EngineCleanupRunner::execute(const NextBestAction& action, const PreparedCleanupPlan& plan,
                                                     CleanupExecutionMethod method,
                                                     const std::string& journalDirectory) {
    return CleanupExecutor::execute(action, plan, method, journalDirectory, m_seams);
}

PreparedCleanupBatch EngineCleanupRunner::prepareBatch(const std::vector<NextBestAction>& actions,
                                                       const std::map<std::string, std::string>& keeperTargetIDs,
                                                       bool verifyChecksums, bool requireProofForSampledGroups,
                                                       const CleanupProgress& progress) {
    return CleanupBatchPlanPreparer::prepare(actions, keeperTargetIDs, verifyChecksums, requireProofForSampledGroups,
                                             progress);
}

CleanupBatchRun
EngineCleanupRunner::executeBatch(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                                  const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                  const std::string& journalDirectory, const CleanupProgress& progress) {
    // The same seams as in execute, so what a test replaces takes effect for single plans and
    // batches alike.
    return CleanupBatchExecutor::run(actions, batch, methodsByActionID, journalDirectory, progress, m_seams);
}

// A null pointer gives a new engine runner with default seams on each call; a given one is moved
// through without another reference count.
std::shared_ptr<CleanupRunner> cleanupRunnerOr(std::shared_ptr<CleanupRunner> given) {
    return given ? std::move(given) : std::make_shared<EngineCleanupRunner>();
}

} // namespace quorvane::app
