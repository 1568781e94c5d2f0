/*
 * Checks which runs executedReport announces and which action ids it lists, given a run's
 * journals. Small builders make the journals in memory, a table pairs each list of journals with
 * the expected report, and one loop compares them, so no file is touched.
 */
#include <gtest/gtest.h>

#include "app/features/cleanup/cleanup_run.h"

namespace quorvane::app {
namespace {

// A failed entry carries an error message; inTrash gives it a trashed path, which marks an item
// that was moved and not put back.
CleanupJournalEntry entry(bool failed, bool inTrash = false) {
    return CleanupJournalEntry{.id = "op",
                               .originalPath = "/home/u/copy",
                               .trashedPath = inTrash ? std::optional<std::string>("/t/copy") : std::nullopt,
                               .symbolicLinkCreated = false,
                               .errorMessage = failed ? std::optional<std::string>("nein") : std::nullopt,
                               .keptOtherFileSystems = std::nullopt};
}

CleanupExecutionJournal journal(std::string actionID, CleanupExecutionStatus status,
                                std::vector<CleanupJournalEntry> entries) {
    CleanupExecutionJournal result;
    // The id is built before actionID is moved from on the next line; swapped, it could lose the
    // action's name.
    result.id = "cleanup-" + actionID;
    result.actionID = std::move(actionID);
    result.status = status;
    result.entries = std::move(entries);
    return result;
}

// The window is told about every run that may have moved an item, completed or not, and only then.
TEST(CleanupExecutedReport, NamesCompletedActionsWheneverAnythingMoved) {
    using S = CleanupExecutionStatus;
    struct Case {
        const char* name;
        std::vector<CleanupExecutionJournal> journals;
        // An absent report means nothing is announced, while an empty list announces a run in
        // which no action completed. The partial case expects the empty list, the failed one with
        // its item put back expects none.
        std::optional<std::vector<std::string>> report;
    };
    const std::vector<Case> cases = {
        {"no run", {}, std::nullopt},
        {"completed", {journal("a", S::completed, {entry(false)})}, std::vector<std::string>{"a"}},
        {"completed without operations", {journal("a", S::completed, {})}, std::vector<std::string>{"a"}},
        {"partial", {journal("a", S::partialFailure, {entry(false), entry(true)})}, std::vector<std::string>{}},
        {"failed, item put back", {journal("a", S::failed, {entry(true)})}, std::nullopt},
        {"failed, item left in the trash", {journal("a", S::failed, {entry(true, true)})}, std::vector<std::string>{}},
        {"batch stopped at its second plan",
         {journal("a", S::completed, {entry(false)}), journal("b", S::failed, {entry(true)})},
         std::vector<std::string>{"a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(executedReport(c.journals), c.report) << c.name;
    }
}

} // namespace
} // namespace quorvane::app
