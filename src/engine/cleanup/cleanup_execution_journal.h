#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/batch_run_mark.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_execution_status.h"
#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// An item a permanent deletion renamed to a private name in its own folder and has not yet removed.
// The journal names it before the rename, so a run cut short in between leaves word of where the
// item lies and which item it is; the next run in the same journal folder puts it back.
struct HeldAsideItem {
    std::string id;            // the plan operation's id
    std::string originalPath;  // also under "originalPathBytes" when not valid UTF-8
    std::string heldAsidePath; // the private name's path; also under "heldAsidePathBytes"
    std::int64_t device = 0;   // of the item, to know it again
    std::int64_t inode = 0;
    // toWire(ItemType): "file", "folder", "link" or "other"; absent in journals written before it
    // was recorded.
    std::optional<std::string> type;

    static HeldAsideItem fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const HeldAsideItem& other) const = default;
};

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
    // Under "heldAside" while an item lies under a private name: between the journal write before
    // its rename and the end of its operation, or for good when its name was taken meanwhile.
    // Absent in journals written before it existed.
    std::optional<HeldAsideItem> heldAside;
    // The batch run the plan was one of (CleanupBatchRunMark); absent for a plan run alone.
    std::optional<CleanupBatchRunMark> batchRun = std::nullopt;

    static CleanupExecutionJournal fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CleanupExecutionJournal& other) const;
};

// A new journal id: "cleanup-" + a random lower-case UUID.
std::string newCleanupJournalID();

// The status a run ends with, from its entries: completed, partialFailure or failed.
CleanupExecutionStatus finalStatus(const std::vector<CleanupJournalEntry>& entries);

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
