#pragma once

#include <string>
#include <vector>

#include "engine/cleanup/settled_item.h"

// A batch cut short, told as the one run the user confirmed: its plans each keep a journal, and the
// one the kill hit knows only its own items.
namespace quorvane::batchrunfold {

// Settling's report with the runs of each batch it closed folded into one item, at the place of the
// first: itemsDone counts the items done by every journal of that batch in the folder (those closed
// now as settling counted them, the others, finished before, from their files), itemsPlanned and
// copies are the batch's (CleanupBatchRunMark), and doneByMethod splits the count when more than one
// method did items. A finished journal counts only when it is a regular file named like a journal
// (`journalNames`, in `folderFD`), read without following a link or waiting on a writer, of at most
// 64 MiB, whose head names the batch and whose whole text is a finished journal of that batch under
// its own name. A batch killed between two plans, which left no journal started, is told from the
// file it keeps while it runs (batchrunfile), as one more run at the end of the report, unless every
// item of it was done; that file goes once told. Every other item of the report stays as it is.
std::vector<SettledItem> fold(int folderFD, const std::vector<std::string>& journalNames,
                              std::vector<SettledItem> settled);

} // namespace quorvane::batchrunfold
