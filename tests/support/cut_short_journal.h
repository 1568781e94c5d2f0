#pragma once

// The journal a permanent deletion leaves when the process ends while the item it removes lies
// under its private name: started, no entries, the held item named. Shared by the settling tests of
// the engine and of the window's start-up.

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/support/timestamp.h"

namespace quorvane::test {

// `facts` describe the item (once at `original`) now held at `aside`.
inline CleanupExecutionJournal cutShortJournal(const std::string& original, const std::string& aside,
                                               const struct stat& facts) {
    return CleanupExecutionJournal{.id = newCleanupJournalID(),
                                   .actionID = "dups",
                                   .planID = "plan-1",
                                   .method = CleanupExecutionMethod::deletePermanently,
                                   .canonicalPath = original + "-kept",
                                   .startedAt = Timestamp{1'700'000'000},
                                   .completedAt = std::nullopt,
                                   .status = CleanupExecutionStatus::started,
                                   .entries = {},
                                   .heldAside = HeldAsideItem{.id = "delete-t1",
                                                              .originalPath = original,
                                                              .heldAsidePath = aside,
                                                              .device = static_cast<std::int64_t>(facts.st_dev),
                                                              .inode = static_cast<std::int64_t>(facts.st_ino),
                                                              .type = "file"}};
}

// That journal written into the journal folder `journals` under its own file name.
inline void writeCutShortJournal(const std::string& journals, const std::string& original, const std::string& aside,
                                 const struct stat& facts) {
    const CleanupExecutionJournal journal = cutShortJournal(original, aside, facts);
    std::ofstream(journals + "/" + journalFileName(journal)) << encodeJournal(journal);
}

} // namespace quorvane::test
