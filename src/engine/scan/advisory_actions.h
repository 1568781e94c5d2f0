#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/next_best_action.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/scan/file_draft.h"
#include "engine/support/timestamp.h"
#include "engine/text/number_locale.h"

// Hints about space that cannot be proven redundant but deserves a look: cold data, outlier
// folders, version chains, old installers and series folders. Never executed: every advisory
// carries the verification kind `advisory`, which the cleanup engine refuses.
namespace quorvane::NativeFileScanner {

inline constexpr std::size_t maximumAdvisories = 12;

// At most 12 advisories in family order: up to 5 cold-data folders (depths 0 and 1), one outlier
// per parent, up to 4 version chains, at most one old-installer advisory and up to 3 series folders
// (none that is a trash or lies in one).
// `directories` holds the scan's folder aggregates by path, `files` the visual file records, `now`
// the scan's reference time. Folders are visited in path order, so equal ranks come out the same
// on every run. Only folders and files down to `maximumDepth` count: below it the scan keeps only
// those that lead to the largest files, no sibling set to compare.
std::vector<NextBestAction> advisoryActions(const DirectoryAggregateTable& directories,
                                            const std::vector<FileDraft>& files, Timestamp now,
                                            std::int64_t minimumColdBytes, std::int64_t minimumOutlierBytes,
                                            const NumberLocale& locale,
                                            std::int64_t maximumDepth = std::numeric_limits<std::int64_t>::max());

} // namespace quorvane::NativeFileScanner
