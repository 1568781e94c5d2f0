#pragma once

#include <cstddef>
#include <vector>

#include "engine/duplicates/exact_directory_group.h"
#include "engine/duplicates/exact_duplicate_group.h"
#include "engine/model/next_best_action.h"
#include "engine/text/number_locale.h"

// Review actions for groups of identical folder trees and of identical files. Pure: nothing on disk is read; every action says
// in its steps and verification kind what the cleanup engine must check again first.
namespace quorvane::NativeFileScanner {

// At most this many groups become actions; the rest are left out.
inline constexpr std::size_t maximumDirectoryGroupActions = 80;
inline constexpr std::size_t maximumFileGroupActions = 400;

// Both kinds estimate their savings in allocated bytes (physicalEstimate): expected is what removing
// every copy but the one occupying the most frees, upper what removing all but the smallest frees.

// One folder review per group, for the first 80 groups, in the groups' order. The caller passes
// only the maximal groups, so no folder is proposed together with a copy of its own parent.
std::vector<NextBestAction> directoryActions(const std::vector<ExactDirectoryGroup>& groups,
                                             const NumberLocale& locale);

// One action per group, for the first 400 groups, in the groups' order. A byte-verified group is
// an exact-file review of conditionally low risk; a sampled one a probable-file review.
std::vector<NextBestAction> fileActions(const std::vector<ExactDuplicateGroup>& groups, const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
