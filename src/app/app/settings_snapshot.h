#pragma once

#include <map>
#include <string>

#include "app/app/qa_snapshot_renderer.h"

namespace quorvane::app {

// The QA rows "settings-" (empty settings) and "settings-status-error-" (a failed deletion's line).
void addSettingsSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
