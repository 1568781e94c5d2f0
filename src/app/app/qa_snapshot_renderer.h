#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <QWidget>

#include "app/features/qa/qa_snapshot_plan.h"
#include "app/features/shared/renderer_inputs.h"
#include "app/state/workspace_services.h"

namespace quorvane::app {

// No hover, no selection, and zoom requests ignored: every image shows the whole tree at rest.
class StillInteraction final : public NodeInteraction {
public:
    const std::optional<std::string>& hoveredNodeID() const override { return m_none; }
    void setHoveredNodeID(std::optional<std::string>) override {}
    const std::optional<std::string>& selectedNodeID() const override { return m_none; }
    void setSelectedNodeID(std::optional<std::string>) override {}
    void zoomInto(const std::string&) override {}
    void zoomOut() override {}

private:
    std::optional<std::string> m_none;
};

// What every builder draws from: the fixed moment and services over memory and a temporary history.
struct QASnapshotFixtures {
    Timestamp time;
    WorkspaceServices services;
};

// Builds the widget of one row; the run sizes it, sets its scheme and renders it.
using QASnapshotBuilder = std::function<std::unique_ptr<QWidget>(const QASnapshotRow&, const QASnapshotFixtures&)>;

// The rows no standard renderer draws, by file-name prefix. A view that is not built yet has none.
std::map<std::string, QASnapshotBuilder> qaSnapshotBuilders();

// Writes every row with a renderer or a builder into `directory` as PNG and reports on `out` and
// `err`; a row without either is named as not built. Needs a QApplication. Returns the exit status:
// 1 when the folder cannot be written or any image failed, else 0.
int renderQASnapshots(const std::string& directory, std::ostream& out, std::ostream& err);

// The launch mode: always the offscreen platform (images never depend on a display), Fusion
// without animations, German locale, DejaVu Sans; then renderQASnapshots.
int runQASnapshotLaunch(int argc, char** argv, const std::string& directory);

} // namespace quorvane::app
