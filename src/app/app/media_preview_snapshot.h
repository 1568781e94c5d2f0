#pragma once

#include <map>
#include <string>

#include "app/app/qa_snapshot_renderer.h"

namespace quorvane::app {

// The QA row "viz-treemap-previews-": the nested treemap with media previews over a folder of
// pictures drawn for the run, their thumbnails made before the image is taken.
void addMediaPreviewSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
