#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_executor_seams.h"
#include "engine/cleanup/cleanup_settling.h"
#include "engine/cleanup/journal_encoding.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/cleanup/settled_item.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The one place that changes the file system for a cleanup.
namespace CleanupExecutor {

// Carries out a confirmed plan: refuses it when older than 900 seconds, prepares it again from the
// action (proving by their bytes copies that only matched by size and sampled reads, whatever the
// method) and refuses it when the fresh plan differs in kind, kept path or the set of operation
// paths, or when any item it names is no longer the one confirmed (identity, size, times); then
// runs the fresh plan's operations in its order, writing the journal into `journalDirectory`
// before the first (with its record beside it, naming the plan's items) and at the end, and
// appending to the record a line after each success (and, for a permanent deletion, one before
// each item is renamed aside, naming the private name). Each operation reaches its item through
// the folder holding it (opened without following links), checks it and the kept item against the
// confirmation, moves it (into the trash, or aside under a private name for a permanent deletion),
// checks that what moved is the confirmed item (an identical folder tree also by its contents, read
// through the moved folder, whatever the method; for a permanent deletion a file also by its contents
// against the kept item's) and that the kept item is unchanged, and only then removes it or puts the link
// in its place; on any mismatch the item goes back where it was. The first failing operation ends
// the run and is reported in the returned journal (status partialFailure or failed), not thrown;
// every entry's errorMessage is German, naming paths in their shown form (cleanupFailureText).
//
// A plan that empties a trash (PreparedCleanupPlan::emptiesTrash, only with deletePermanently) runs
// item by item instead: each item of files/ the plan confirmed, still the confirmed one, is moved
// into a private folder of the trash (named in the journal's heldAside, type "contents", before the
// first), checked, removed with its info/<name>.trashinfo, and gets an entry (the operation's id, the
// item's path in files/); an item gone since is passed over, one that came later under its name goes
// back and stays; files/, info/ and the trash folder stay. Each item done or passed over is one
// line of the record. A run that removed nothing ends failed with an entry that
// says so, never completed.
//
// Throws CleanupPlanPreparationError (trashIntoTrash, folderWithTrashIntoTrash) before anything else
// for a method that would move a trash or a folder holding one into a trash
// (CleanupPlanPreparer::requireMethodFits); CleanupExecutionError (methodNotApplicable: a link for a
// plan that removes its own kept path or a folder holding it; planChanged, also for a plan without
// its confirmation;
// journalUnavailable, also for a journal folder that is a link), or the re-preparation's error.
// Anything thrown before the first operation leaves every item untouched.
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory);
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams);
// As execute, the journal marked as one plan of the batch run `batchRun` (CleanupBatchExecutor).
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams, const std::optional<CleanupBatchRunMark>& batchRun);

// Whether execute takes `method` for `plan`: false for a link where the plan removes its own kept
// path or a folder holding it (a reclaimable-folder plan), which execute refuses with
// methodNotApplicable, and for a method requireMethodFits refuses (any but deletePermanently for a
// trash, a trash or a link for a folder holding one).
bool acceptsMethod(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

// Settling (cleanup_settling.h) as the executor's callers have always named it.
using CleanupSettling::settleInterruptedRuns;

// The journal's encoder (journal_encoding.h), as its callers have named it.
using quorvane::JournalEncoding;

} // namespace CleanupExecutor

} // namespace quorvane
