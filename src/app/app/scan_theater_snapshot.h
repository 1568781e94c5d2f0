#pragma once

#include <map>
#include <string>

#include "app/app/qa_snapshot_renderer.h"

namespace quorvane::app {

// The QA row "viz-scan-theater-": the theatre over a scanning view model at the fixed time 6.5 s.
void addScanTheaterSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
