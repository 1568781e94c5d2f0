#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/model/analysis_limits.h"
#include "engine/model/kpi_value.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// What the key figures read of the duplicate files' analysis: the count and allocated redundant
// bytes of its groups proven by full digests, and the count of those only sampled (quick depth),
// which the figures never count as exact.
struct DuplicateFigures {
    std::int64_t groupCount = 0;
    std::int64_t allocatedRedundantBytes = 0;
    std::int64_t probableGroupCount = 0;
};
DuplicateFigures duplicateFigures(const ExactDuplicateAnalysis& analysis);
// The same with every repeated byte in `allocatedRedundantBytes`: the union of what the proven file
// groups and the maximal identical folder trees repeat, each byte once. A folder group keeps the
// root that takes the most space and repeats the others; a file copy inside a repeated root is
// counted there, and a file group keeps one of its copies outside them. O(G log G + M log G) for G
// folder roots and M file copies.
DuplicateFigures duplicateFigures(const ExactDuplicateAnalysis& analysis, const ExactDirectoryAnalysis& directories);

// The key-figure tiles in fixed order: indexed size, exact folder bytes, exact groups, duplicate
// ratio (the figures' allocated redundant bytes over `allocatedBytes`, at most 100), then,
// only when there are sampled groups, their count ("probable-groups"), and coverage. `nodes` is
// not used. Values are passed on unrounded, but coverage stays below 100 while any item was
// skipped. A figure that one of `limits` cut short says so in its delta line instead of claiming
// a full check. With `nothingCompared` (the scope lies in a trash, whose contents are no copies)
// the three copy tiles are left out: a figure there would claim a check that never ran.
std::vector<KPIValue> scanKPIs(std::int64_t allocatedBytes, const std::vector<ScanNode>& nodes, double coverage,
                               std::int64_t inaccessibleItems, const DuplicateFigures& duplicates,
                               const ExactDirectoryAnalysis& directoryAnalysis, std::int64_t minimumDuplicateFileSize,
                               const NumberLocale& locale, const AnalysisLimits& limits = {},
                               bool nothingCompared = false);

// The one sentence on the size below which files are not compared (the application's scan
// options' minimum candidate size): "Einzelne Dateien unter 66 KB werden nicht auf Duplikate
// verglichen; sie zählen nur in identischen Ordnerbäumen mit."
std::string smallFilesSentence(const NumberLocale& locale);

// The tile that counts the sampled groups apart, for `count` of them (at least 1).
KPIValue probableGroupsKPI(std::int64_t count);

// The tiles once a full comparison proved one sampled group's copies different: that group leaves
// the sampled count, and the tile goes with its last group. The exact figures never held it.
std::vector<KPIValue> withoutDisprovedSampledGroup(std::vector<KPIValue> tiles);

} // namespace quorvane::NativeFileScanner
