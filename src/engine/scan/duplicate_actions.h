#pragma once

#include <cstddef>
#include <vector>

#include "engine/duplicates/exact_duplicate_group.h"
#include "engine/model/next_best_action.h"
#include "engine/text/number_locale.h"

// Review actions for groups of identical files. Pure: nothing on disk is read; every action says
// in its steps and verification kind what the cleanup engine must check again first.
namespace quorvane::NativeFileScanner {

// At most this many file groups become actions; the rest are left out.
inline constexpr std::size_t maximumFileGroupActions = 400;

// One action per group, for the first 400 groups, in the groups' order. A byte-verified group is
// an exact-file review of conditionally low risk; a sampled one a probable-file review.
std::vector<NextBestAction> fileActions(const std::vector<ExactDuplicateGroup>& groups);
std::vector<NextBestAction> fileActions(const std::vector<ExactDuplicateGroup>& groups, const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
