#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The expected savings of a set of actions with every byte counted once.
struct SelectionSavings {
    std::int64_t bytes = 0; // saturating
    // Whether an item of one action lies in (or is) an item another action removes, so that the
    // sum of the actions' own figures would have counted it twice.
    bool countedOverlapOnce = false;
};

// The target an action keeps (a group's keeper); "" or an unknown id keeps none.
using KeeperOf = std::function<std::string(const NextBestAction&)>;

// What the actions remove: a reclaimable folder its target, every other action its targets but
// the keeper. An action's own figure is shared out over the items it removes; an item that is, or
// lies inside, an item another action removes adds nothing (of two equal items the larger share
// stands). An action that removes no item (a single-target finding) keeps its figure whole.
// Items are compared by their path hints, sorted once: O(T log T) for T targets. Without
// `keeperOf` a group keeps the copy the sheets offer first.
SelectionSavings selectionSavings(const std::vector<const NextBestAction*>& actions, const KeeperOf& keeperOf = {});
SelectionSavings selectionSavings(const std::vector<NextBestAction>& actions, const KeeperOf& keeperOf = {});

// "überschneidende Aktionen einmal gezählt" when an overlap was counted once, else nothing: the
// band and the combined sheet say it alike.
std::optional<std::string> overlapNote(const SelectionSavings& savings);
// The line that shows the figure, followed by " · " and the overlap note when there is one.
std::string withOverlapNote(std::string line, const SelectionSavings& savings);

} // namespace quorvane::app
