#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scan/file_draft.h"

namespace quorvane {

// Keeps the largest files per folder and in total while the walk offers them, holding at most
// twice the total limit between prunes.
struct VisualFileCollector {
    std::int64_t fileLimit = 1;
    std::int64_t perDirectoryLimit = 4;
    std::unordered_map<std::string, std::vector<FileDraft>> filesByParent;
    std::int64_t storedFileCount = 0;
    bool didDropFiles = false;
    // The total limit cut a kept file: the file budget was reached. A full folder's refusals alone
    // (its children shown up to the per-folder limit) do not set it.
    bool reachedFileLimit = false;

    // Keeps the file while its folder has room; in a full folder it replaces the first smallest
    // kept file only when strictly larger, else it is refused. Either way a full folder drops one.
    void insert(FileDraft file);
    // Keeps the fileLimit largest by allocated bytes, equal sizes by NFC path ascending.
    void pruneToLimit();
    // The kept files, pruned to fileLimit; bucket order carries no meaning.
    std::vector<FileDraft> finalizedFiles();
    // The same files in the same order, moved out; the collector is left empty.
    std::vector<FileDraft> takeFinalizedFiles();
};

} // namespace quorvane
