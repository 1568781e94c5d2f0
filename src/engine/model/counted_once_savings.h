#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/next_best_action.h"

namespace quorvane {

// The expected savings of a set of actions with every byte counted once.
struct CountedOnceSavings {
    std::int64_t bytes = 0; // saturating
    // Whether an item of one action lies in (or is) an item another action removes, so that the
    // sum of the actions' own figures would have counted it twice.
    bool countedOverlapOnce = false;
};

// The target an action keeps (a group's keeper); "" or an unknown id keeps none.
using KeeperOf = std::function<std::string(const NextBestAction&)>;

// What the actions remove: a reclaimable folder and an advisory their targets, every other action
// its targets but the keeper (the first target where `keeperOf` is empty). An action's own figure, never below
// zero, is shared out over the items it removes; an item that is, or lies inside, an item another
// action removes adds nothing (of two equal items the larger share stands). An action that removes
// no item (a single-target finding) keeps its figure whole. Items are compared by their path
// hints, sorted once: O(T log T) for T targets.
// Byte order of paths with "/" before every other byte, so that everything inside a folder directly
// follows the folder, before a sibling that merely shares its name's start ("a", "a/b", "a-b").
bool pathSortsBefore(std::string_view a, std::string_view b);

// Whether `path` is `folder` or lies inside it, component by component ("/" holds every path).
bool isSameOrInsidePath(std::string_view path, std::string_view folder);

CountedOnceSavings countedOnceSavings(const std::vector<const NextBestAction*>& actions, const KeeperOf& keeperOf = {});

} // namespace quorvane
