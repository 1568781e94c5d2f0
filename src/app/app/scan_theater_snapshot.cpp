/*
 * Registers a builder that shows the scan theatre in mid-scan with no scan running. A host widget
 * puts its own view model's session into the scanning state with fixed walk and progress data,
 * then lays the theatre over itself, reading that session.
 */
#include "app/app/scan_theater_snapshot.h"

#include <memory>

#include <QResizeEvent>

#include "app/features/qa/qa_snapshot_plan.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/state/workspace_view_model.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

namespace {

constexpr double kTheaterSnapshotTime = 6.5;

// Owns the scanning view model the theatre reads; the model outlives the theatre.
class ScanTheaterSnapshotHost final : public QWidget {
public:
    explicit ScanTheaterSnapshotHost(const QASnapshotFixtures& fixtures)
        : m_model(std::make_unique<WorkspaceViewModel>(fixtures.services, ScanSnapshot::empty(fixtures.time))) {
        m_model->scanSession().setIsScanning(true);
        m_model->scanSession().beginScanProgress(qaScanTheaterWalk());
        m_model->scanSession().setScanProgress(qaScanTheaterProgress());
        // No stop action is passed, and the fixed time fills the argument that the live window
        // leaves as nullopt.
        m_theater = new ScanTheaterView(m_model->scanSession(), {}, kTheaterSnapshotTime, this);
    }
    ~ScanTheaterSnapshotHost() override {
        // As a child widget the theatre would otherwise be deleted by QWidget's destructor, which
        // runs after m_model is gone; deleting it here ends it while its session still exists.
        delete m_theater;
        m_theater = nullptr;
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_theater->setGeometry(rect()); }

private:
    std::unique_ptr<WorkspaceViewModel> m_model;
    ScanTheaterView* m_theater = nullptr;
};

} // namespace

void addScanTheaterSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    builders["viz-scan-theater-"] = [](const QASnapshotRow&,
                                       const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        return std::make_unique<ScanTheaterSnapshotHost>(fixtures);
    };
}

} // namespace quorvane::app
