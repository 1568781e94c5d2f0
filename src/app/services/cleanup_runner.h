#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_progress.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The cleanup engine as the cleanup sheets see it: one seam, so tests script preparation and
// execution. Every call runs on a worker thread, is synchronous and may read whole files; an
// implementation keeps no state between calls. Errors are thrown as the engine throws them.
class CleanupRunner {
public:
    virtual ~CleanupRunner() = default;

    // The preparer's dispatch by verification kind, with a fresh token nothing cancels.
    virtual PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping,
                                        bool verifyChecksums) = 0;
    virtual CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& plan,
                                            CleanupExecutionMethod method, const std::string& journalDirectory) = 0;
    virtual PreparedCleanupBatch prepareBatch(const std::vector<NextBestAction>& actions,
                                              const std::map<std::string, std::string>& keeperTargetIDs,
                                              bool verifyChecksums, bool requireProofForSampledGroups,
                                              const CleanupProgress& progress) = 0;
    // An error of a plan comes back beside the journals of the plans before it.
    virtual CleanupBatchRun executeBatch(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                                         const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                         const std::string& journalDirectory, const CleanupProgress& progress) = 0;
};

// The engine's preparers and executors; the executor's seams for tests.
class EngineCleanupRunner final : public CleanupRunner {
public:
    explicit EngineCleanupRunner(CleanupExecutorSeams seams = {}) : m_seams(std::move(seams)) {}

    PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping,
                                bool verifyChecksums) override;
    CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& plan,
                                    CleanupExecutionMethod method, const std::string& journalDirectory) override;
    PreparedCleanupBatch prepareBatch(const std::vector<NextBestAction>& actions,
                                      const std::map<std::string, std::string>& keeperTargetIDs, bool verifyChecksums,
                                      bool requireProofForSampledGroups, const CleanupProgress& progress) override;
    CleanupBatchRun executeBatch(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                                 const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                 const std::string& journalDirectory, const CleanupProgress& progress) override;

private:
    CleanupExecutorSeams m_seams;
};

// The runner handed in, else the engine's.
std::shared_ptr<CleanupRunner> cleanupRunnerOr(std::shared_ptr<CleanupRunner> given);

} // namespace quorvane::app
