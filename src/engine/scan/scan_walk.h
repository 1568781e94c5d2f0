#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/counted_listings.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/scan/duplicate_inputs.h"
#include "engine/scan/file_draft.h"
#include "engine/scan/reclaimable_actions.h"
#include "engine/support/cancellation.h"
#include "engine/support/timestamp.h"
#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane {

// What the root probes found. Without them there is no volume comparison, no root date, no free
// space and no volume name.
struct RootValues {
    platform::ItemFacts facts;
    platform::VolumeFacts volume;
};

// Everything one walk measured and collected, the input of the snapshot assembly.
struct WalkResult {
    std::string rootPath;
    std::optional<RootValues> rootValues;

    // The folders within the visual depth and budget, and those below it that lead to one of the
    // largest files (DeepFileCollector).
    DirectoryAggregateTable aggregates;
    std::vector<const DirectoryAggregate*> aggregateOrder;         // walk order, the root first
    std::vector<FileDraft> visualFiles;                            // the kept file nodes
    std::vector<NativeFileScanner::ReclaimableFolder> reclaimable; // outermost matches that have an aggregate
    DuplicateInputs duplicateInputs;

    std::int64_t acceptedItems = 0;
    std::int64_t regularFiles = 0;
    std::int64_t folderCount = 0;
    std::int64_t allocatedTotal = 0;
    std::int64_t inaccessibleCount = 0;
    // Folders on another file system (mounts, subvolumes of their own device) the walk met and did
    // not enter: each is a node without size where the visual budgets keep one, and counted here.
    std::int64_t otherFileSystemFolders = 0;
    // The folder or the file budget left out a folder or file within the visual depth (what the
    // per-folder limit leaves out only shapes the node list).
    bool visualDrop = false;
    // Some of the visual files lie below the visual depth (the largest files wherever they lie, under
    // aggregates of the folders that lead to them).
    bool showsFilesBelowVisualDepth = false;
    bool sawCompressedData = false; // a file of a reclaimable folder has blocks stored compressed
    bool scopeInTrash = false;      // the root is or lies inside a trash: nothing was compared as a copy
    Timestamp referenceTime;        // "now" of the cold-data rule and the advisories
};

// Walks the tree below `rootPath` (already resolved) once: every item is counted and sized, and
// handed to the collectors of folder aggregates, visual files, reclaimable folders and duplicate
// inputs, each within its limit. Throws NativeScanError (rootIsInaccessible, cancelled).
// `keepDuplicateInputs` false: the duplicate inputs are only counted (see DuplicateInputs).
WalkResult walk(const std::string& rootPath, const std::optional<RootValues>& rootValues,
                const NativeScanOptions& options, const NativeScanCancellation& cancellation,
                const NativeScanProgressHandler& progress, std::size_t prefetchWorkers, bool keepDuplicateInputs = true,
                const platform::CountedListings* countedListings = nullptr);

} // namespace quorvane
