#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "app/state/selection_savings.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

class ScanSession;

// The cleanup actions of the scan session's snapshot: the lists the panels show, the selected
// identifiers and the action sheets asked for. Every assignment stores the value and emits its
// signal, also when the value is unchanged.
class ActionSelection final : public QObject {
    Q_OBJECT

public:
    explicit ActionSelection(const ScanSession& scan, QObject* parent = nullptr);

    // Before anyone observes: the selection of a snapshot handed in at creation, without a signal.
    void restore(std::set<std::string> selectedActionIDs) { m_selectedActionIDs = std::move(selectedActionIDs); }

    const std::set<std::string>& selectedActionIDs() const noexcept { return m_selectedActionIDs; }
    void setSelectedActionIDs(std::set<std::string> value);
    const std::optional<NextBestAction>& presentedAction() const noexcept { return m_presentedAction; }
    void setPresentedAction(std::optional<NextBestAction> value);
    bool isBatchPlanPresented() const noexcept { return m_isBatchPlanPresented; }
    void setIsBatchPlanPresented(bool value);
    bool isQuickCleanupPresented() const noexcept { return m_isQuickCleanupPresented; }
    void setIsQuickCleanupPresented(bool value);

    // The actions of a snapshot selected by default and by "Alle": advisories are never executed and
    // a plan naming a copy in a trash is refused, so they start unselected; so does an action whose
    // targets lie in what another selected action removes (innerActions), which a combined
    // preparation would refuse beside it.
    static std::set<std::string> selectableActionIDs(const ScanSnapshot& snapshot);
    // The actions left out of that selection for an overlap: each one's id to the id of the action
    // it lies in. Worked out once per list of actions (it looks at the trashes).
    const std::map<std::string, std::string>& overlappedActions() const;

    std::vector<NextBestAction> executableActions() const;
    std::vector<NextBestAction> advisoryActions() const;
    std::vector<NextBestAction> visibleAdvisoryActions(bool includingColdData) const;
    std::vector<NextBestAction> duplicateFindingActions() const;
    std::vector<NextBestAction> duplicateCleanupActions() const;
    std::vector<NextBestAction> otherCleanupActions() const;
    std::vector<NextBestAction> selectedActions() const;
    // The selected actions' savings with every byte counted once (see selectionSavings), each
    // group keeping the copy the sheets offer first; the combined sheet shows the same figure.
    SelectionSavings selectedSavings() const;
    std::int64_t selectedSavingsBytes() const { return selectedSavings().bytes; }
    std::string selectedSavingsCaption() const;
    void toggleAction(const NextBestAction& action);
    void selectAllActions();

signals:
    void selectionChanged();
    // The presented action or a cleanup sheet's flag was assigned.
    void presentationChanged();

private:
    const std::vector<NextBestAction>& actions() const noexcept;
    // True when every selected action (or none) measures a logical overlap.
    bool selectionIsLogicalOverlap() const;

    const ScanSession& m_scan;
    // overlappedActions for the list it was worked out for (its scan, first element and size).
    struct OverlapCache {
        std::string scanID;
        const NextBestAction* first = nullptr;
        std::size_t size = 0;
        std::map<std::string, std::string> inner;
    };
    mutable std::optional<OverlapCache> m_overlaps;
    std::set<std::string> m_selectedActionIDs;
    std::optional<NextBestAction> m_presentedAction;
    bool m_isBatchPlanPresented = false;
    bool m_isQuickCleanupPresented = false;
};

} // namespace quorvane::app
