#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_progress.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/next_best_action.h"

namespace quorvane {

// Turns several next-best actions into one batch of plans that can run together.
namespace CleanupBatchPlanPreparer {

// One plan per action, in order, each with the keeper `keeperTargetIDs` names for the action's id
// (every action needs an entry, also those whose keeper is not used). The checksum proof runs when
// `verifyChecksums` is on, or for probable_file actions when `requireProofForSampledGroups` is on.
// Calls progress(i, n, title) before action i and (n, n, "") after the last. An action whose own
// preparation is refused (a copy gone or changed, copies proved different, an advisory, a trash that
// cannot be read: any engine Error of its preparer) is left out with its reason
// (PreparedCleanupBatch::leftOut) and the others are prepared. Refuses the whole batch when the
// prepared plans overlap (overlappingPaths), after every plan was prepared, naming the overlapping
// actions by their titles: a conflict between actions, which only the user's choice resolves; so is
// an action without a keeper entry (missingKeeper, before its progress call). Throws
// CleanupBatchPreparationError for those two; anything else a preparer throws that is no engine
// Error passes on unchanged. Only reads the disk; runs on the caller's thread.
PreparedCleanupBatch prepare(const std::vector<NextBestAction>& actions,
                             const std::map<std::string, std::string>& keeperTargetIDs, bool verifyChecksums,
                             bool requireProofForSampledGroups, const CleanupProgress& progress);

} // namespace CleanupBatchPlanPreparer

} // namespace quorvane
