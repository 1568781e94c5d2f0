#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/cleanup_runner.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/next_best_action.h"
#include "engine/support/error.h"

namespace quorvane::app {

// What a batch sheet shows when a run stopped on an error after `plansRun` plans left their
// journals: the error's own text (a path it names stays), led by the title of the action whose
// plan was refused, so the user sees which group it concerns. That plan is the next one after the
// plans that ran, counting only plans whose action was handed to the run (the executor skips the
// others without trace). The error's text alone when that plan cannot be told.
std::string batchRefusalText(const std::string& error, std::size_t plansRun, const PreparedCleanupBatch& batch,
                             const std::vector<NextBestAction>& actions);

// One action's preparation error within a batch: its text led by the action's title, the action's
// id (titles can repeat) and whether it was the proof that the group's copies differ.
class BatchActionRefusal : public Error {
public:
    BatchActionRefusal(std::string description, std::string actionID, bool provedDifferent)
        : Error(std::move(description)), m_actionID(std::move(actionID)), m_provedDifferent(provedDifferent) {}
    const std::string& actionID() const noexcept { return m_actionID; }
    bool provedDifferent() const noexcept { return m_provedDifferent; }

private:
    std::string m_actionID;
    bool m_provedDifferent;
};

// The id of the action whose copies a failed batch preparation proved different; none for every
// other failure (a copy gone or changed, a keeper missing, overlapping plans).
std::optional<std::string> disprovedActionID(const std::exception_ptr& thrown);

// A text about one action led by its title as the sheets show it ("Titel: text"); the text alone
// when the action is not among `actions`.
std::string ledByActionTitle(const std::string& text, const std::string& actionID,
                             const std::vector<NextBestAction>& actions);

// For a sheet that prepares all or nothing: throws the first left-out action's refusal
// (PreparedCleanupBatch::leftOut) as a BatchActionRefusal, as its preparation error would have come.
void refuseLeftOutActions(const PreparedCleanupBatch& batch, const std::vector<NextBestAction>& actions);

// The runner's batch preparation, on the caller's (worker) thread; an error of one action's
// preparation (the proof that found two copies different, a copy gone) comes back as a
// BatchActionRefusal led by that action's title, as a refused run's text is. The batch's own errors
// (a keeper missing, overlapping plans) name their ids and paths already and pass unchanged.
PreparedCleanupBatch prepareBatchNamingTheAction(CleanupRunner& runner, const std::vector<NextBestAction>& actions,
                                                 const std::map<std::string, std::string>& keeperTargetIDs,
                                                 bool verifyChecksums, bool requireProofForSampledGroups,
                                                 const CleanupProgress& progress);

} // namespace quorvane::app
