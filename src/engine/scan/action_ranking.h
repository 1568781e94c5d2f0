#pragma once

#include <cstddef>
#include <vector>

#include "engine/model/next_best_action.h"

namespace quorvane::NativeFileScanner {

// A snapshot keeps at most this many actions.
inline constexpr std::size_t maximumRankedActions = 400;

// True when `a` ranks before `b`: larger expected savings first, then the smaller identifier
// (ordinal). Nothing else (risk, kind, affected items) takes part.
bool ranksBefore(const NextBestAction& a, const NextBestAction& b);

// The actions stably sorted by `ranksBefore`, cut to the first 400.
std::vector<NextBestAction> rankedActions(std::vector<NextBestAction> actions);

} // namespace quorvane::NativeFileScanner
