#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/support/unique_fd.h"

// The journal folder: how its files are named, how a run opens it and how settling lists it.
namespace quorvane::journalfolder {

inline constexpr const char* kJournalPrefix = "cleanup-";
inline constexpr const char* kJournalSuffix = ".json";

// The folder, made when missing and locked for the run: shared while runs go on, and taken alone for
// a moment first to remove stray temporary files, which only then no run is writing. Not through a
// link. Throws CleanupExecutionError::journalUnavailable.
UniqueFd openForRun(const std::string& journalDirectory);

// What the folder holds named like a journal or a record.
struct Listing {
    std::vector<std::string> journals;       // file names, sorted
    std::unordered_set<std::string> records; // file names
};
Listing list(int folderFD);

} // namespace quorvane::journalfolder
