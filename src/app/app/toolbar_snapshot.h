#pragma once

#include <map>
#include <string>

#include "app/app/qa_snapshot_renderer.h"

namespace quorvane::app {

// The QA row "viz-controls-": the fixed replica of the toolbar's option labels.
void addToolbarSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
