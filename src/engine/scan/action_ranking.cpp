/*
 * Orders actions by expected savings, largest first, and cuts the list to maximumRankedActions.
 */
#include "engine/scan/action_ranking.h"

#include <algorithm>

namespace quorvane::NativeFileScanner {

bool ranksBefore(const NextBestAction& a, const NextBestAction& b) {
    if (a.savingsExpectedBytes != b.savingsExpectedBytes) {
        return a.savingsExpectedBytes > b.savingsExpectedBytes;
    }
    // The id settles equal savings, so the order does not depend on how the actions came in unless
    // ids repeat.
    return a.id < b.id;
}

std::vector<NextBestAction> rankedActions(std::vector<NextBestAction> actions) {
    std::stable_sort(actions.begin(), actions.end(), ranksBefore);
    if (actions.size() > maximumRankedActions) {
        actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(maximumRankedActions), actions.end());
    }
    return actions;
}

} // namespace quorvane::NativeFileScanner
