#pragma once

#include <map>
#include <string>

#include "app/app/qa_snapshot_renderer.h"

namespace quorvane::app {

// The QA rows of the comparison sheets: "sheet-comparison-" over the preview snapshot on both
// sides, "sheet-folder-diff-" with a modified text entry selected and a fixed line diff, and
// "sheet-folder-diff-empty-" before any diff.
void addComparisonSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
