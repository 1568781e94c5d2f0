#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/model/counted_once_savings.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

using SelectionSavings = CountedOnceSavings;
using quorvane::KeeperOf;

// countedOnceSavings of the selected actions; without `keeperOf` a group keeps the copy the sheets
// offer first (never a trashed copy).
SelectionSavings selectionSavings(const std::vector<const NextBestAction*>& actions, const KeeperOf& keeperOf = {});
SelectionSavings selectionSavings(const std::vector<NextBestAction>& actions, const KeeperOf& keeperOf = {});

// "überschneidende Aktionen einmal gezählt" when an overlap was counted once, else nothing: the
// band and the combined sheet say it alike.
std::optional<std::string> overlapNote(const SelectionSavings& savings);
// The line that shows the figure, followed by " · " and the overlap note when there is one.
std::string withOverlapNote(std::string line, const SelectionSavings& savings);

} // namespace quorvane::app
