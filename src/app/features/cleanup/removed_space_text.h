#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

// What a removal takes and frees, as the sheets announce it and report it afterwards: allocated
// bytes on both sides, and what stays held by hard links outside said with it.
namespace quorvane::app {

class BatchPlanSheetState;

// The bytes a removal takes (allocated, each file once) and the parts of them kept by links and by
// blocks shared with other files.
struct RemovedBytes {
    std::int64_t bytes = 0;
    std::int64_t keptByLinksBytes = 0;
    std::int64_t keptBySharedBlocksBytes = 0;
};

// What the sheet announces before the run: the space the plan measured when it was prepared, else
// the scan's (the action's savings and what it named as kept by links).
RemovedBytes announcedBytes(const NextBestAction& action, const std::optional<RemovedSpace>& prepared);

// What a run removed: the files and bytes of the plan's operations its journal names as done.
// On the announced basis: with the plan's measured space, that space for a plan whose operations
// all went; the operations' own figures otherwise.
struct RemovedFigures {
    std::int64_t files = 0;
    RemovedBytes removed;
};
RemovedFigures removedFigures(const PreparedCleanupPlan& plan, const CleanupExecutionJournal& journal);

// What the actions deleted for good in a combined run take: their savings and what each names as
// kept by links, on the basis of the single sheet's announcement.
RemovedBytes permanentlyRemovedBytes(const BatchPlanSheetState& state);

// "davon 31 MB bleiben über harte Verknüpfungen belegt"; nothing when no bytes stay linked.
std::optional<std::string> keptByLinksNote(std::int64_t keptBytes);
// "davon 31 MB bleiben über gemeinsam genutzte Blöcke belegt"; nothing when no blocks stay shared.
std::optional<std::string> keptBySharedBlocksNote(std::int64_t keptBytes);
// `line` followed by " · " and each note there is (links, then shared blocks).
std::string withKeptByLinksNote(std::string line, std::int64_t keptBytes, std::int64_t sharedBytes = 0);
// `sentence` followed by each note as a sentence of its own.
std::string withKeptByLinksSentence(std::string sentence, std::int64_t keptBytes, std::int64_t sharedBytes = 0);

// What a plan leaves in place inside what it removes, as a sheet shows it before the run: the plan's
// stays notices one per line (each names its folder as a marked path, so these are the only line
// feeds); nothing without notices.
std::optional<std::string> staysNote(const std::vector<std::string>& notices);

// The folders on another file system the runs' permanent deletions left standing below what they
// removed (their entries' keptOtherFileSystems), and the sentence that says they stayed: "1 Ordner
// auf einem anderen Dateisystem bleibt erhalten."; nothing for none.
std::int64_t keptOtherFileSystems(const std::vector<CleanupExecutionJournal>& journals);
std::optional<std::string> keptOtherFileSystemsSentence(std::int64_t folders);

} // namespace quorvane::app
