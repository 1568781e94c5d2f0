/*
 * Sorts the snapshot's actions into the lists for the panels and keeps the selection as a set of
 * identifiers. Lists and savings are worked out from the current snapshot on each call, so a
 * selected identifier without an action there adds nothing to them. The default selection and the
 * overlap map apply the same two steps, selectable actions first and innerActions() on those, and
 * so agree on what is left out. Only the overlap map is cached.
 */
#include "app/state/action_selection.h"

#include "app/state/overlapping_actions.h"
#include "app/state/scan_session.h"

#include "engine/cleanup/trashed_copies.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

bool isAdvisory(const NextBestAction& action) { return action.verificationKind == ActionVerificationKind::advisory; }

// Advisories are never executed, and a plan naming a copy in a trash is refused: neither starts
// selected.
bool isSelectable(const NextBestAction& action, const platform::KnownTrashes& trashes) {
    // The kind is compared first, so an advisory costs no look at the trashes.
    return !isAdvisory(action) && !TrashedCopies::namesTrashedCopy(action, trashes);
}

bool isDuplicateFinding(const NextBestAction& action) {
    const auto kind = action.verificationKind;
    // A group needs at least two targets: an exactFile action with one target is no finding and
    // lands in otherCleanupActions().
    return (kind == ActionVerificationKind::exactFile || kind == ActionVerificationKind::exactDirectory ||
            kind == ActionVerificationKind::probableFile) &&
           action.targets.size() > 1;
}

// The actions a default or "Alle" selects: the selectable ones, less those a combined preparation
// would refuse beside an outer one.
std::set<std::string> defaultSelection(const std::vector<NextBestAction>& actions) {
    const platform::KnownTrashes trashes = platform::KnownTrashes::current(); // read once for all actions
    std::vector<const NextBestAction*> selectable;
    for (const NextBestAction& action : actions) {
        if (isSelectable(action, trashes)) selectable.push_back(&action);
    }
    // Only selectable actions are compared, so one that starts unselected cannot push out another.
    // If B lies in A and both are selectable, only A is selected; if A is an advisory, B stays
    // selected.
    const std::map<std::string, std::string> inner = innerActions(selectable);
    std::set<std::string> selection;
    for (const NextBestAction* action : selectable) {
        if (!inner.contains(action->id)) selection.insert(action->id);
    }
    return selection;
}

// Copies the matching actions in the snapshot's order; the results stay usable after the snapshot
// changes.
template <class Keep>
std::vector<NextBestAction> actionsWhere(const std::vector<NextBestAction>& actions, Keep keep) {
    std::vector<NextBestAction> kept;
    for (const NextBestAction& action : actions) {
        if (keep(action)) kept.push_back(action);
    }
    return kept;
}

} // namespace

std::vector<NextBestAction> ActionSelection::executableActions() const {
    return actionsWhere(actions(), [](const NextBestAction& a) { return !isAdvisory(a); });
}

std::vector<NextBestAction> ActionSelection::advisoryActions() const { return actionsWhere(actions(), isAdvisory); }

std::vector<NextBestAction> ActionSelection::visibleAdvisoryActions(bool includingColdData) const {
    return actionsWhere(actions(), [includingColdData](const NextBestAction& a) {
        // Cold-data advisories are told apart by the identifier's prefix alone, so that prefix
        // must stay in step with whatever creates them.
        return isAdvisory(a) && (includingColdData || !a.id.starts_with("advisory-cold-"));
    });
}

std::vector<NextBestAction> ActionSelection::duplicateFindingActions() const {
    return actionsWhere(actions(), [](const NextBestAction& a) { return !isAdvisory(a) && isDuplicateFinding(a); });
}

// Narrower than duplicateFindingActions(): an exactDirectory group is a finding but does not
// appear here.
std::vector<NextBestAction> ActionSelection::duplicateCleanupActions() const {
    return actionsWhere(actions(), [](const NextBestAction& a) {
        return (a.verificationKind == ActionVerificationKind::exactFile ||
                a.verificationKind == ActionVerificationKind::probableFile) &&
               a.targets.size() > 1;
    });
}

// The executable actions that are no duplicate finding. Membership is decided by identifier, so an
// action that shared its identifier with a finding would be left out too.
std::vector<NextBestAction> ActionSelection::otherCleanupActions() const {
    std::set<std::string> findingIDs;
    for (const NextBestAction& action : duplicateFindingActions()) findingIDs.insert(action.id);
    return actionsWhere(
        actions(), [&findingIDs](const NextBestAction& a) { return !isAdvisory(a) && !findingIDs.contains(a.id); });
}

std::vector<NextBestAction> ActionSelection::selectedActions() const {
    return actionsWhere(actions(), [this](const NextBestAction& a) { return m_selectedActionIDs.contains(a.id); });
}

SelectionSavings ActionSelection::selectedSavings() const {
    std::vector<const NextBestAction*> selected;
    for (const NextBestAction& action : actions()) {
        if (m_selectedActionIDs.contains(action.id)) selected.push_back(&action);
    }
    return selectionSavings(selected);
}

std::string ActionSelection::selectedSavingsCaption() const {
    // An empty selection also gets the overlap caption, because selectionIsLogicalOverlap() is
    // true when nothing contradicts it. One logicalOverlap action together with one of another
    // basis gives "erwartete Einsparung".
    const std::string_view caption = selectionIsLogicalOverlap() ? "logische Überschneidung" : "erwartete Einsparung";
    return QVStrings::text(caption, caption);
}

bool ActionSelection::selectionIsLogicalOverlap() const {
    for (const NextBestAction& action : actions()) {
        if (m_selectedActionIDs.contains(action.id) && action.savingsBasis != SavingsBasis::logicalOverlap) {
            return false;
        }
    }
    return true;
}

void ActionSelection::toggleAction(const NextBestAction& action) {
    // Only advisories are refused, without a signal. An action left out by default for an overlap
    // or a trashed copy can still be selected by hand.
    if (isAdvisory(action)) return;
    std::set<std::string> selection = m_selectedActionIDs;
    // erase() returns the number removed: 1 means the action was selected and is now off, 0 means
    // it was not and is inserted.
    if (!selection.erase(action.id)) selection.insert(action.id);
    setSelectedActionIDs(std::move(selection));
}

// Replaces the selection instead of adding to it, so an overlapped action selected by hand is
// dropped again.
void ActionSelection::selectAllActions() { setSelectedActionIDs(defaultSelection(actions())); }

const std::map<std::string, std::string>& ActionSelection::overlappedActions() const {
    const std::vector<NextBestAction>& list = actions();
    const NextBestAction* first = list.empty() ? nullptr : list.data();
    const std::string& scanID = m_scan.snapshot().scanID;
    // Scan identifier, address of the first element and length together stand for the list. While
    // all three match, neither the trashes nor the overlaps are looked at again.
    if (!m_overlaps || m_overlaps->scanID != scanID || m_overlaps->first != first || m_overlaps->size != list.size()) {
        const platform::KnownTrashes trashes = platform::KnownTrashes::current(); // read once for all actions
        std::vector<const NextBestAction*> selectable;
        for (const NextBestAction& action : list) {
            if (isSelectable(action, trashes)) selectable.push_back(&action);
        }
        m_overlaps = OverlapCache{scanID, first, list.size(), innerActions(selectable)};
    }
    // The reference points into the cache, so it holds only until a call for a different list
    // replaces the entry.
    return m_overlaps->inner;
}

// The session is held by reference and must outlive this object.
ActionSelection::ActionSelection(const ScanSession& scan, QObject* parent) : QObject(parent), m_scan(scan) {}

const std::vector<NextBestAction>& ActionSelection::actions() const noexcept { return m_scan.snapshot().actions; }

std::set<std::string> ActionSelection::selectableActionIDs(const ScanSnapshot& snapshot) {
    return defaultSelection(snapshot.actions);
}

void ActionSelection::setSelectedActionIDs(std::set<std::string> value) {
    m_selectedActionIDs = std::move(value);
    emit selectionChanged();
}
void ActionSelection::setPresentedAction(std::optional<NextBestAction> value) {
    m_presentedAction = std::move(value);
    emit presentationChanged();
}
// Shares presentationChanged() with the other two presentation setters and leaves their values
// alone, so a listener has to read all three to learn what changed.
void ActionSelection::setIsBatchPlanPresented(bool value) {
    m_isBatchPlanPresented = value;
    emit presentationChanged();
}
void ActionSelection::setIsQuickCleanupPresented(bool value) {
    m_isQuickCleanupPresented = value;
    emit presentationChanged();
}

} // namespace quorvane::app
