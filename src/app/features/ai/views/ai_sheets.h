#pragma once

#include <map>
#include <string>

#include "app/features/qa/views/qa_snapshot_renderer.h"

class QWidget;

namespace quorvane::app {

struct SheetRequest;

// The factories of the two AI sheets for the sheet router.
QWidget* makeAISettingsSheet(const SheetRequest& request);
QWidget* makeAIAdviceSheet(const SheetRequest& request);

// The QA snapshot builders of the AI sheets, by prefix.
void addAISheetSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders);

} // namespace quorvane::app
