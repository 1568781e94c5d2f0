/*
 * Checks that a change to the workspace model emits signals on the concerns it touches and on no
 * others. SignalLog finds the signals of seven objects through their meta-objects, puts a spy on
 * each and returns the counts by name. A test prepares its model first and attaches the log
 * afterwards, since spies count from their creation, then acts and compares the counts. The cases
 * go from single setters, a hover and a finished cleanup to a progress tick and a whole scan, the
 * last two driven through a fake scan runner whose work arrives by the event loop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMetaMethod>
#include <QSignalSpy>

#include "fake_scan_runner.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::progressOf;
using test::ScanRunFixture;
using test::WorkspaceFixture;

// Every signal of every concern model (and the hover), counted by
// name, e.g. "ScanSession::progressChanged". Signals are found through the meta-objects, so a signal
// added to a concern is counted without touching this list.
class SignalLog {
public:
    // The names given here become the prefixes in the counts. The hover model belongs to the view
    // state but is an object with signals of its own, so it is watched under its own name.
    explicit SignalLog(WorkspaceViewModel& model) {
        watch("ScanSession", model.scanSession());
        watch("ComparisonSession", model.comparisonSession());
        watch("AdvisorModel", model.advisor());
        watch("TreemapViewState", model.viewState());
        watch("ActionSelection", model.actionSelection());
        watch("ScopeModel", model.scope());
        watch("HoverModel", model.viewState().hoverModel());
    }

    // The signals emitted since the last clear, each with its count.
    std::map<std::string, int> emitted() const {
        // Signals that did not fire are left out, so comparing the whole map with an expected one
        // also proves that nothing else was emitted.
        std::map<std::string, int> counts;
        for (const auto& [name, spy] : m_spies) {
            if (spy->count() > 0) counts[name] = int(spy->count());
        }
        return counts;
    }
    // The emitted signals of one concern, by the prefix of their names.
    std::map<std::string, int> emittedBy(const std::string& concern) const {
        std::map<std::string, int> counts;
        for (const auto& [name, count] : emitted()) {
            // The "::" is part of the prefix, so a concern whose name merely begins with another's
            // is not counted with it.
            if (name.starts_with(concern + "::")) counts[name] = count;
        }
        return counts;
    }
    void clear() {
        for (auto& [name, spy] : m_spies) spy->clear();
    }

private:
    void watch(const std::string& concern, QObject& object) {
        // metaObject() is virtual, so even through a QObject reference it describes the concern's
        // own class.
        const QMetaObject* meta = object.metaObject();
        // Only the concern's own signals, not QObject's destroyed() and objectNameChanged().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Slots and invokable methods are in the same list and cannot be spied on.
            if (method.methodType() != QMetaMethod::Signal) continue;
            // QSignalSpy expects the form the SIGNAL() macro produces, which is the signature with
            // a "2" in front: changed() becomes "2changed()". Without it the spy would not
            // connect.
            const QByteArray signature = "2" + method.methodSignature();
            m_spies.emplace_back(concern + "::" + method.name().toStdString(),
                                 std::make_unique<QSignalSpy>(&object, signature.constData()));
        }
    }

    // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers
    // and can grow while the spies stay in place.
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> m_spies;
};

using Counts = std::map<std::string, int>;

TEST(ConcernSignals, EachAssignmentEmitsOneSignalOfItsConcernAndOneChanged) {
    // One assignment and the one signal it must cause. Several setters may share a signal:
    // setIsScanning and setIsScanPaused both lead to runStateChanged.
    struct Case {
        const char* signal;
        std::function<void(WorkspaceViewModel&)> assign;
    };
    // Through the facade, as the existing callers assign; equal values emit too.
    const std::vector<Case> cases{
        {"ScanSession::snapshotReplaced",
         [](WorkspaceViewModel& m) { m.scanSession().setSnapshot(m.scanSession().snapshot()); }},
        {"ScanSession::runStateChanged", [](WorkspaceViewModel& m) { m.scanSession().setIsScanning(false); }},
        {"ScanSession::runStateChanged", [](WorkspaceViewModel& m) { m.scanSession().setIsScanPaused(false); }},
        {"ScanSession::progressChanged",
         [](WorkspaceViewModel& m) { m.scanSession().setScanProgress(progressOf(NativeScanStage::enumerating, 3)); }},
        {"ScanSession::progressChanged", [](WorkspaceViewModel& m) { m.scanSession().setExpectedScanItems(9); }},
        {"ScanSession::lastRefreshChanged",
         [](WorkspaceViewModel& m) { m.scanSession().setLastRefreshAt(Timestamp::now()); }},
        {"ScanSession::errorMessageChanged", [](WorkspaceViewModel& m) { m.scanSession().setScanErrorMessage("x"); }},
        {"ScanSession::activeRootChanged", [](WorkspaceViewModel& m) { m.scanSession().setActiveRootPath("/data"); }},
        {"ScanSession::deltaChanged", [](WorkspaceViewModel& m) { m.scanSession().setScanDelta(std::nullopt); }},
        {"TreemapViewState::optionsChanged",
         [](WorkspaceViewModel& m) { m.viewState().setViewMode(TreemapViewMode::icicle); }},
        {"TreemapViewState::optionsChanged",
         [](WorkspaceViewModel& m) { m.viewState().setPalette(AppTheme::TreemapPalette::tiefsee); }},
        {"TreemapViewState::kpiRailToggled", [](WorkspaceViewModel& m) { m.viewState().setShowsKPIs(false); }},
        {"TreemapViewState::filtersChanged", [](WorkspaceViewModel& m) { m.viewState().setShowsFreeSpace(false); }},
        {"TreemapViewState::filtersChanged", [](WorkspaceViewModel& m) { m.viewState().toggleExtension("mov"); }},
        {"TreemapViewState::nodeSelectionChanged", [](WorkspaceViewModel& m) { m.viewState().setSelectedNodeID("a"); }},
        {"TreemapViewState::zoomChanged", [](WorkspaceViewModel& m) { m.viewState().setZoomRootID("a"); }},
        {"ActionSelection::selectionChanged", [](WorkspaceViewModel& m) { m.actionSelection().selectAllActions(); }},
        {"ActionSelection::presentationChanged",
         [](WorkspaceViewModel& m) { m.actionSelection().setIsBatchPlanPresented(true); }},
        {"ComparisonSession::comparisonChanged",
         [](WorkspaceViewModel& m) { m.comparisonSession().setIsComparing(false); }},
        {"ComparisonSession::folderDiffChanged",
         [](WorkspaceViewModel& m) { m.comparisonSession().setDiffProgressLabel("l"); }},
        {"ComparisonSession::presentationChanged",
         [](WorkspaceViewModel& m) { m.comparisonSession().setIsFolderDiffPresented(true); }},
        {"AdvisorModel::settingsChanged", [](WorkspaceViewModel& m) { m.advisor().setAIModel("m"); }},
        {"AdvisorModel::requestChanged", [](WorkspaceViewModel& m) { m.advisor().setAIErrorMessage("e"); }},
        {"AdvisorModel::presentationChanged",
         [](WorkspaceViewModel& m) { m.advisor().setIsAISettingsPresented(true); }},
        {"ScopeModel::noticeChanged", [](WorkspaceViewModel& m) { m.scope().setScopeNoticeMessage("n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        // A new fixture and model for each case, so no assignment can influence the next one.
        WorkspaceFixture fixture;
        const auto model = fixture.make(test::panelSnapshot());
        // Attached after the model is made, so signals from its setup are not counted.
        SignalLog log(*model);
        c.assign(*model);
        // Fails in both directions: a repeated signal gives a count of 2, and a signal of another
        // concern gives an additional entry.
        EXPECT_EQ(log.emitted(), (Counts{{c.signal, 1}}));
    }
}

TEST(ConcernSignals, AHoverEmitsOnlyOnTheHoverModel) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::panelSnapshot());
    SignalLog log(*model);
    model->viewState().hoverModel().setHoveredNodeID("p1");
    // Clearing the hover is a change as well, so together with the line before it makes the count
    // of 2 below.
    model->viewState().hoverModel().setHoveredNodeID(std::nullopt);
    EXPECT_EQ(log.emittedBy("ScanSession"), Counts{});
    EXPECT_EQ(log.emitted(), (Counts{{"HoverModel::changed", 2}}));
}

TEST(ConcernSignals, ExecutedActionsLeaveTheSnapshotAndTheSelection) {
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // The action has to be selected beforehand, or its absence after the run would prove nothing.
    ASSERT_TRUE(model->actionSelection().selectedActionIDs().contains("probable-file"));
    SignalLog log(*model);
    // Read before the run, so the check below can measure the step.
    const std::int64_t revision = model->viewState().revision();
    model->cleanupRunEnded({"probable-file"});
    EXPECT_EQ(log.emitted(), (Counts{{"ScanSession::snapshotReplaced", 1}, {"ActionSelection::selectionChanged", 1}}));
    // Replacing the snapshot raises the view state's revision by exactly one, yet the counts above
    // hold no TreemapViewState signal: whoever depends on the revision learns of it through
    // snapshotReplaced.
    EXPECT_EQ(model->viewState().revision(), revision + 1);
    EXPECT_FALSE(model->actionSelection().selectedActionIDs().contains("probable-file"));
    // The executed action has left the snapshot, and four executable ones remain.
    EXPECT_EQ(model->actionSelection().executableActions().size(), 4u);
}

// A tick delivered by a running scan through its run, throttle and bridge.
TEST(ScanProgressFlow, AProgressTickEmitsOnlyOnTheScanSession) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    model->setScanProgressClock([] { return 5.0; });                   // frozen: a change of stage still publishes
    fixture.settings().setInteger("scan.expectedItems::/t/root", 100); // remembered: no counting pass
    model->startScan("/t/root");
    ASSERT_TRUE(fixture.waitForScans(1));
    // The recorded call carries the progress callback handed to the runner, so the test can report
    // progress as the running scan would.
    const auto call = fixture.runner->calls()[0];
    // The scan is already running here, so the signals of its start stay out of the counts.
    SignalLog log(*model);

    call.progress(progressOf(NativeScanStage::screeningDuplicates, 80, 40));
    // The tick does not arrive within the call, so the test waits for its stage. The progress is
    // optional and is checked before it is read.
    ASSERT_TRUE(test::waitUntil([&] {
        return model->scanSession().scanProgress() &&
               model->scanSession().scanProgress()->stage == NativeScanStage::screeningDuplicates;
    }));
    EXPECT_EQ(log.emittedBy("TreemapViewState"), Counts{});
    EXPECT_EQ(log.emitted(), (Counts{{"ScanSession::progressChanged", 1}}));
    // Lets the held scan return, so that the run has ended before the model and the fixture go
    // away.
    fixture.runner->release(0);
    ASSERT_TRUE(test::waitUntil([&] { return !model->scanSession().isScanning(); }));
}

// What a new scan resets in the other concerns, and what its end sets there.
TEST(ScanRun, ANewScanClearsHoverZoomSelectionsAndDeltaThenSelectsTheNewActions) {
    ScanRunFixture fixture;
    const auto model = fixture.make(test::panelSnapshot());
    // From here to the hover, each state the scan must reset is given a value, so that every reset
    // shows as a real change.
    model->viewState().zoomIn("a");
    model->viewState().setSelectedNodeID("p1");
    model->actionSelection().setSelectedActionIDs({"old"});
    model->scanSession().setScanDelta(ScanDelta{});
    model->viewState().hoverModel().setHoveredNodeID("p2");
    ScanSnapshot scanned = test::actionFixture();
    scanned.scanID = "scan-new";
    // The scan returns at once with this snapshot. The lambda captures a copy, and the local one
    // stays available for the comparison at the end.
    fixture.runner->enqueue({.waits = false, .result = [scanned](const std::string&) { return scanned; }});
    SignalLog log(*model);

    model->startScan("/t/root");
    // Read straight after startScan, with no wait: the resets belong to the start itself and not
    // to the arrival of the result.
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), std::nullopt);
    EXPECT_EQ(model->viewState().zoomRootID(), std::nullopt);
    EXPECT_EQ(model->viewState().selectedNodeID(), std::nullopt);
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
    EXPECT_EQ(model->scanSession().scanDelta(), std::nullopt);
    // A copy taken before the event loop runs again, so signals from the end of the scan cannot
    // mix with those of its start.
    const Counts started = log.emitted();
    for (const char* signal :
         {"HoverModel::changed", "TreemapViewState::zoomChanged", "TreemapViewState::nodeSelectionChanged",
          "ActionSelection::selectionChanged", "ScanSession::deltaChanged", "ScanSession::snapshotReplaced"}) {
        // Checks presence and not the exact count, so further signals from the start do not
        // matter. The name is printed because the loop has no trace of its own.
        EXPECT_TRUE(started.contains(signal)) << signal;
    }
    // The view options stay as they were.
    EXPECT_FALSE(started.contains("TreemapViewState::optionsChanged"));
    EXPECT_FALSE(started.contains("TreemapViewState::filtersChanged"));

    ASSERT_TRUE(test::waitUntil([&] { return !model->scanSession().isScanning(); }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-new");
    // The end of the scan selects all selectable actions of the new snapshot, so the "old"
    // selection from the setup does not come back.
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), ActionSelection::selectableActionIDs(scanned));
}

} // namespace
} // namespace quorvane::app
