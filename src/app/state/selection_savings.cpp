/*
 * Totals the savings of selected actions through countedOnceSavings, supplying a default choice of
 * keeper when the caller gives none, and words the note for overlaps.
 */
#include "app/state/selection_savings.h"

#include "engine/cleanup/trashed_copies.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

SelectionSavings selectionSavings(const std::vector<const NextBestAction*>& actions, const KeeperOf& keeperOf) {
    if (keeperOf) return countedOnceSavings(actions, keeperOf);
    const platform::KnownTrashes trashes = platform::KnownTrashes::current(); // read once, not per action
    // The lambda refers to the local trashes, so it may only be called while this function runs.
    return countedOnceSavings(
        actions, [&trashes](const NextBestAction& action) { return TrashedCopies::defaultKeeperID(action, trashes); });
}

// The pointers borrow from actions and last for this call; an empty keeperOf passes through, so
// the other overload chooses the default.
SelectionSavings selectionSavings(const std::vector<NextBestAction>& actions, const KeeperOf& keeperOf) {
    std::vector<const NextBestAction*> pointers;
    pointers.reserve(actions.size());
    for (const NextBestAction& action : actions) pointers.push_back(&action);
    return selectionSavings(pointers, keeperOf);
}

std::optional<std::string> overlapNote(const SelectionSavings& savings) {
    if (!savings.countedOverlapOnce) return std::nullopt;
    return QVStrings::text("überschneidende Aktionen einmal gezählt", "überschneidende Aktionen einmal gezählt");
}

// Without an overlap the line comes back unchanged.
std::string withOverlapNote(std::string line, const SelectionSavings& savings) {
    if (const auto note = overlapNote(savings)) line += " · " + *note;
    return line;
}

} // namespace quorvane::app
