#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/next_best_action.h"

namespace quorvane::app {

// The form under which the cleanup engine keys an action: its identifier in Unicode NFC, so a
// precomposed and a decomposed spelling name one action.
std::string actionKey(std::string_view actionID);

// Whether two identifiers name the same action, as the engine decides it. Every cleanup sheet asks
// this one function.
bool sameActionID(std::string_view a, std::string_view b);

// The first identifier of the list (as written there) that an earlier action already holds.
std::optional<std::string> repeatedActionID(const std::vector<NextBestAction>& actions);

} // namespace quorvane::app
