#pragma once

class QWidget;

namespace quorvane::app {

struct SheetRequest;

// The factories of the two AI sheets for the sheet router.
QWidget* makeAISettingsSheet(const SheetRequest& request);
QWidget* makeAIAdviceSheet(const SheetRequest& request);

} // namespace quorvane::app
