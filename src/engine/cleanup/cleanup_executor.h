#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Points where tests put in a clock, fail a file operation or end the process. Empty functions
// mean the real thing.
struct CleanupExecutorSeams {
    std::function<Timestamp()> now;
    // Passed to the trash, the removal and every journal write.
    platform::FileOperationSeams fileOperations;
    // In place of platform::createSymlink(target, at).
    std::function<void(const std::string& target, const std::string& at)> createSymlink;
    // Called after each disk step (a removal, a move to the trash, a link, a move back) and after
    // each journal write, with the steps counted from 1.
    std::function<void(int step)> afterStep;
};

// The one place that changes the file system for a cleanup.
namespace CleanupExecutor {

// Carries out a confirmed plan: refuses it when older than 900 seconds, prepares it again from the
// action (with the checksum proof for a permanent deletion of duplicate files) and refuses it when
// the fresh plan differs in kind, kept path or the set of operation paths; then runs the fresh
// plan's operations in its order, each after checking that its path still names the item the
// fresh preparation saw, writing the journal into `journalDirectory` before the first, after each
// success and at the end. The first failing operation ends the run and is reported in the returned
// journal (status partialFailure or failed), not thrown.
//
// Throws CleanupExecutionError (methodNotApplicable: a link for a plan that removes its own kept
// path or a folder holding it; planChanged; journalUnavailable), or the re-preparation's error.
// Anything thrown before the first operation leaves every item untouched.
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory);
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams);

// The journal's file content, equal to encodeJournal(journal), built in one buffer that lives
// from write to write: each entry is encoded once, when it comes, and the text is neither copied
// nor allocated afresh, so a run of n operations costs about what writing its n + 2 versions
// costs. The journals passed in must only ever gain entries at the end.
class JournalEncoding {
public:
    // Valid until the next call.
    std::string_view encode(const CleanupExecutionJournal& journal);

private:
    std::string m_prefix;         // the text up to and including "\"entries\": ["
    std::string m_buffer;         // m_prefix, then the entries so far, each after "\n" or ",\n"
    std::size_t m_entriesEnd = 0; // where the entries end in m_buffer
    std::size_t m_encodedCount = 0;
};

} // namespace CleanupExecutor

} // namespace quorvane
