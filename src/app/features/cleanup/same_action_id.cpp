/*
 * Compares action identifiers through one NFC key, so the pairwise test and the search for repeats
 * agree on which spellings match.
 */
#include "app/features/cleanup/same_action_id.h"

#include <set>

#include "engine/support/unicode.h"

namespace quorvane::app {

std::string actionKey(std::string_view actionID) { return unicode::nfc(actionID); }

bool sameActionID(std::string_view a, std::string_view b) { return actionKey(a) == actionKey(b); }

std::optional<std::string> repeatedActionID(const std::vector<NextBestAction>& actions) {
    std::set<std::string> seen;
    for (const NextBestAction& action : actions) {
        // A failed insert means an earlier action holds the key.
        if (!seen.insert(actionKey(action.id)).second) return action.id;
    }
    return std::nullopt;
}

} // namespace quorvane::app
