#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/model/analysis_limits.h"
#include "engine/model/analysis_note_kind.h"
#include "engine/model/kpi_value.h"
#include "engine/model/next_best_action.h"
#include "engine/model/scan_node.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The complete result of one scan of one root: header facts, the bounded flat node list, the
// key-figure tiles and the suggested actions. A plain value, never changed in place; it has no
// equality of its own.
struct ScanSnapshot {
    std::string scanID;
    std::string rootName;
    std::string rootPath;
    std::string volumeName;
    Timestamp scannedAt;
    std::int64_t totalCapacityBytes = 0;
    std::int64_t scannedAllocatedBytes = 0;
    std::int64_t freeImmediateBytes = 0;
    std::int64_t totalFileCount = 0;
    std::optional<std::int64_t> totalFolderCount;
    std::optional<std::vector<std::string>> analysisNotes;
    // Of a volume scan whose file system keeps blocks for the superuser: those bytes, counted in
    // the capacity but neither used nor free. Absent otherwise (and in snapshots from before).
    std::optional<std::int64_t> reservedCapacityBytes;
    // The limits that cut an analysis short, for the figures that show it where they stand; the
    // notes say the same in words. Absent when none did (and in snapshots from before).
    std::optional<AnalysisLimits> analysisLimits;
    // What each of `analysisNotes` is, in their order: a limit (drawn as a warning) or information.
    // Absent in snapshots from before, whose notes are all limits; read it through noteKind.
    std::optional<std::vector<AnalysisNoteKind>> analysisNoteKinds{};
    std::vector<ScanNode> nodes;
    std::vector<KPIValue> kpis;
    std::vector<NextBestAction> actions;
    // The scope is a trash or lies inside one: its contents were not compared as copies (whatever
    // was thrown away is neither kept nor removed as one). Under "scopeInTrash" only when true.
    bool scopeInTrash = false;

    // The kind of the note at `index` of `analysisNotes`: a limit unless the kinds say otherwise.
    AnalysisNoteKind noteKind(std::size_t index) const noexcept;

    // A copy without the actions whose identifier is in the set (every one of them, in order
    // otherwise); nothing else changes.
    ScanSnapshot removingActions(const std::set<std::string>& withIDs) const;

    // The placeholder before any scan: "scan-empty", no nodes, tiles or actions, scanned now.
    static ScanSnapshot empty();
    static ScanSnapshot empty(Timestamp now);
    // A fixed demonstration scan of a 1 TB volume; its times lie before `now` by fixed offsets.
    static ScanSnapshot preview();
    static ScanSnapshot preview(Timestamp now);

    // All or nothing: any missing, null, ill-typed or unknown-enumeration value anywhere throws JsonError.
    static ScanSnapshot fromJson(const Json& json);
    // Throws JsonError when a number is not finite or a date cannot be written.
    Json toJson() const;
    // The text dumpCompact(toJson()) gives, with the nodes (most of a large snapshot) encoded on up
    // to `threads` threads: a node prints the same wherever it stands.
    std::string compactJsonText(std::size_t threads) const;
};

} // namespace quorvane
