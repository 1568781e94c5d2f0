#pragma once

#include <cstdint>
#include <vector>

#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/model/kpi_value.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// What the key figures read of the duplicate files' analysis: its groups' count and their
// allocated redundant bytes.
struct DuplicateFigures {
    std::int64_t groupCount = 0;
    std::int64_t allocatedRedundantBytes = 0;
};
DuplicateFigures duplicateFigures(const ExactDuplicateAnalysis& analysis);

// The five key-figure tiles in fixed order: indexed size, exact folder bytes, exact groups,
// duplicate ratio (the duplicate groups' allocated redundant bytes over `allocatedBytes`, at most
// 100), coverage. `nodes` is not used. Values are passed on unrounded.
std::vector<KPIValue> scanKPIs(std::int64_t allocatedBytes, const std::vector<ScanNode>& nodes, double coverage,
                               std::int64_t inaccessibleItems, const DuplicateFigures& duplicates,
                               const ExactDirectoryAnalysis& directoryAnalysis, std::int64_t minimumDuplicateFileSize,
                               const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
