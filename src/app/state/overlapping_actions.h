#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/model/next_best_action.h"

namespace quorvane::app {

// Of actions that would run together, those a combined preparation would refuse beside another:
// an action is inner to another when one of its targets equals or lies inside a path the other
// removes (a reclaimable folder removes its folder, a duplicate group every copy but the one the
// sheets keep first). Maps each inner action's id to the id of the outermost such action; an
// action is never inner to itself, and of two removing the same path the later one in the list is
// the inner. Paths are compared as the scan recorded them (the home folder as "~"), in composed
// form; the disk is not read, so the engine's check by identity still stands behind it. O(N log N)
// in the number of targets.
std::map<std::string, std::string> innerActions(const std::vector<const NextBestAction*>& actions);

} // namespace quorvane::app
