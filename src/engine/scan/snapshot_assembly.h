#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/model/duplicate_summary.h"
#include "engine/model/folder_match_summary.h"
#include "engine/model/scan_snapshot.h"
#include "engine/scan/scan_kpis.h"
#include "engine/scan/scan_walk.h"
#include "engine/support/timestamp.h"
#include "engine/text/number_locale.h"
#include "engine/vocabulary/native_scan_options.h"

namespace quorvane {

// What the analyses found after the walk, mapped onto the walk's files and folders.
struct ScanFindings {
    ExactDuplicateAnalysis duplicates;
    ExactDirectoryAnalysis directories;
    std::unordered_map<std::string, DuplicateSummary> duplicateSummaries; // by path, of the walk's file nodes
    std::unordered_map<std::string, FolderMatchSummary> folderMatches;    // by folder path
    std::int64_t unreadableFiles = 0; // files the analyses could not read, beside the walk's
    bool usedHashCache = false;       // a content-hash cache took part
    bool sawCompressedData = false;   // a copy offered has blocks stored compressed
    // The duplicate groups' key figures, taken when they were found: the snapshot reads them here,
    // as the groups that become no action may be let go before it is made.
    NativeFileScanner::DuplicateFigures duplicateFigures;
};

// The most nodes a snapshot's node list holds under these options: every folder and every file the
// budgets keep (maximumVisualDirectoryNodes and maximumVisualFileNodes) and the free-space node.
// A roll-up takes the place of what it folds; where roll-ups for what the budgets left out would
// come on top, the smallest files and childless folders beside them are folded in as well.
std::size_t maximumNodeCount(const NativeScanOptions& options) noexcept;

// Each root of an identical-folder group that has an aggregate (only those become nodes) with its
// group's summary, a later group's replacing an earlier one's. A summary names its group and at most
// kListedFolderMatchPeers of the other roots, so a group of n roots costs n summaries of fixed size.
std::unordered_map<std::string, FolderMatchSummary> folderMatchesOf(const std::vector<ExactDirectoryGroup>& groups,
                                                                    const DirectoryAggregateTable& aggregates);

// The identity of one scan, shared by its preliminary and its final snapshot.
struct SnapshotFrame {
    std::string scanID;
    Timestamp scannedAt;
};

// The snapshot of a walk: without findings the preliminary one (nodes and key figures of the walk
// alone, no actions), with them the final one. Reads the walk as it stands. `builtNodes`: the node
// list of this walk built before, taken over instead of built again, for findings that change no
// node (a scan that looks for no duplicates).
ScanSnapshot assembleSnapshot(const WalkResult& walk, const ScanFindings* findings, const SnapshotFrame& frame,
                              const NativeScanOptions& options, const NumberLocale& locale,
                              std::vector<ScanNode>* builtNodes = nullptr);

} // namespace quorvane
