#include "app/features/ai/views/ai_sheets.h"

#include "app/features/ai/views/ai_advice_sheet.h"
#include "app/features/ai/views/ai_settings_sheet.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

QWidget* makeAISettingsSheet(const SheetRequest& request) {
    return new AISettingsSheet(request.model.advisor(), request.dismiss, nullptr, request.model.services().settings);
}

QWidget* makeAIAdviceSheet(const SheetRequest& request) {
    return new AIAdviceSheet(request.model.advisor(), request.model.scanSession(), request.dismiss);
}

} // namespace quorvane::app
