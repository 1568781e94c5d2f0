#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_execution_status.h"
#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The recovery journal of one execution, also its result. Only the executor builds journals; the
// system writes them and never reads one back. `status` is `started` exactly while `completedAt`
// is absent.
struct CleanupExecutionJournal {
    std::string id; // "cleanup-" + a new lower-case UUID; also the file name stem
    std::string actionID;
    std::string planID; // the plan the caller passed in
    CleanupExecutionMethod method = CleanupExecutionMethod::moveToTrash;
    std::string canonicalPath; // also under "canonicalPathBytes", exactly, when not valid UTF-8
    Timestamp startedAt;
    std::optional<Timestamp> completedAt;
    CleanupExecutionStatus status = CleanupExecutionStatus::started;
    std::vector<CleanupJournalEntry> entries; // in the order executed

    static CleanupExecutionJournal fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CleanupExecutionJournal& other) const;
};

// A new journal id: "cleanup-" + a random lower-case UUID.
std::string newCleanupJournalID();

// The journal's file name: its id + ".json".
std::string journalFileName(const CleanupExecutionJournal& journal);

// The journal file's content: pretty-printed with two-space indents and sorted keys, dates in
// whole-second UTC ISO-8601, absent optionals left out, invalid UTF-8 replaced by U+FFFD, and every
// "/" written "\/". Throws JsonError for a date outside the years 0001–9999.
std::string encodeJournal(const CleanupExecutionJournal& journal);

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupExecutionJournal> {
    std::size_t operator()(const quorvane::CleanupExecutionJournal& value) const;
};
