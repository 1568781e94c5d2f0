/*
 * Sorts the snapshot's recommended actions into groups for the views and keeps the user's
 * selection of them. The queries filter m_snapshot.actions anew on each call and return copies in
 * snapshot order, so nothing here has to be invalidated when the snapshot changes. The selection
 * is held as ids only and is matched against the current snapshot whenever actions, savings or the
 * caption are asked for. Changes go through setSnapshot and setSelectedActionIDs, which notify the
 * views.
 */
#include "app/features/workspace/workspace_view_model.h"

#include "engine/support/saturating.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

bool isAdvisory(const NextBestAction& action) { return action.verificationKind == ActionVerificationKind::advisory; }

// One target alone is no duplicate: an exactFile action with 1 target fails here and lands in
// otherCleanupActions, with 2 targets it is a finding.
bool isDuplicateFinding(const NextBestAction& action) {
    const auto kind = action.verificationKind;
    return (kind == ActionVerificationKind::exactFile || kind == ActionVerificationKind::exactDirectory ||
            kind == ActionVerificationKind::probableFile) &&
           action.targets.size() > 1;
}

template <class Keep>
std::vector<NextBestAction> actionsWhere(const std::vector<NextBestAction>& actions, Keep keep) {
    std::vector<NextBestAction> kept;
    for (const NextBestAction& action : actions) {
        if (keep(action)) kept.push_back(action);
    }
    return kept;
}

} // namespace

std::vector<NextBestAction> WorkspaceViewModel::executableActions() const {
    return actionsWhere(m_snapshot.actions, [](const NextBestAction& a) { return !isAdvisory(a); });
}

std::vector<NextBestAction> WorkspaceViewModel::advisoryActions() const {
    return actionsWhere(m_snapshot.actions, isAdvisory);
}

std::vector<NextBestAction> WorkspaceViewModel::visibleAdvisoryActions(bool includingColdData) const {
    return actionsWhere(m_snapshot.actions, [includingColdData](const NextBestAction& a) {
        // Cold-data advice is recognised by its id prefix alone, so the ids of such actions must
        // keep it.
        return isAdvisory(a) && (includingColdData || !a.id.starts_with("advisory-cold-"));
    });
}

std::vector<NextBestAction> WorkspaceViewModel::duplicateFindingActions() const {
    return actionsWhere(m_snapshot.actions,
                        [](const NextBestAction& a) { return !isAdvisory(a) && isDuplicateFinding(a); });
}

// Narrower than duplicateFindingActions: an exactDirectory action is a finding but is left out
// here.
std::vector<NextBestAction> WorkspaceViewModel::duplicateCleanupActions() const {
    return actionsWhere(m_snapshot.actions, [](const NextBestAction& a) {
        return (a.verificationKind == ActionVerificationKind::exactFile ||
                a.verificationKind == ActionVerificationKind::probableFile) &&
               a.targets.size() > 1;
    });
}

// Executable actions minus all duplicate findings, exactDirectory ones included, so a directory
// finding appears neither here nor in duplicateCleanupActions.
std::vector<NextBestAction> WorkspaceViewModel::otherCleanupActions() const {
    std::set<std::string> findingIDs;
    for (const NextBestAction& action : duplicateFindingActions()) findingIDs.insert(action.id);
    return actionsWhere(m_snapshot.actions, [&findingIDs](const NextBestAction& a) {
        return !isAdvisory(a) && !findingIDs.contains(a.id);
    });
}

std::vector<NextBestAction> WorkspaceViewModel::selectedActions() const {
    return actionsWhere(m_snapshot.actions,
                        [this](const NextBestAction& a) { return m_selectedActionIDs.contains(a.id); });
}

std::int64_t WorkspaceViewModel::selectedSavingsBytes() const {
    std::int64_t sum = 0;
    for (const NextBestAction& action : m_snapshot.actions) {
        // A selected id without an action in the snapshot adds nothing.
        if (m_selectedActionIDs.contains(action.id)) sum = saturatingAdd(sum, action.savingsExpectedBytes);
    }
    return sum;
}

std::string WorkspaceViewModel::selectedSavingsCaption() const {
    // Stays true for an empty selection; one selected action on another basis is enough to switch
    // the caption.
    bool allLogical = true;
    for (const NextBestAction& action : m_snapshot.actions) {
        if (m_selectedActionIDs.contains(action.id) && action.savingsBasis != SavingsBasis::logicalOverlap) {
            allLogical = false;
            break;
        }
    }
    const std::string_view caption = allLogical ? "logische Überschneidung" : "erwartete Einsparung";
    return QVStrings::text(caption, caption);
}

void WorkspaceViewModel::toggleAction(const NextBestAction& action) {
    if (isAdvisory(action)) return;
    std::set<std::string> selection = m_selectedActionIDs;
    // erase returns 0 when the id was not selected, and only then is it inserted.
    if (!selection.erase(action.id)) selection.insert(action.id);
    setSelectedActionIDs(std::move(selection));
}

void WorkspaceViewModel::selectAllActions() {
    std::set<std::string> selection;
    for (const NextBestAction& action : m_snapshot.actions) {
        if (!isAdvisory(action)) selection.insert(action.id);
    }
    setSelectedActionIDs(std::move(selection));
}

void WorkspaceViewModel::markActionsExecuted(const std::vector<std::string>& actionIDs) {
    if (actionIDs.empty()) return;
    const std::set<std::string> executed(actionIDs.begin(), actionIDs.end());
    // Only the copy in memory changes: the stored scan, its delta and its tiles stay as scanned.
    setSnapshot(m_snapshot.removingActions(executed));
    // Observers of setSnapshot have already run with the executed ids still selected; the
    // selection is read afterwards, so a change they made to it is kept.
    std::set<std::string> selection = m_selectedActionIDs;
    for (const std::string& id : executed) selection.erase(id);
    setSelectedActionIDs(std::move(selection));
}

} // namespace quorvane::app
