/*
 * Builds the two AI sheets from a sheet request, handing on its advisor and dismiss callback; the
 * settings sheet also gets the settings, so it can look up stored-key flags of other providers.
 */
#include "app/features/ai/views/ai_sheets.h"

#include "app/features/ai/views/ai_advice_sheet.h"
#include "app/features/ai/views/ai_settings_sheet.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/state/advisor_model.h"
#include "app/state/scan_session.h"
#include "app/state/workspace_services.h"

namespace quorvane::app {

QWidget* makeAISettingsSheet(const SheetRequest& request) {
    return new AISettingsSheet(request.context.advisor, request.dismiss, nullptr, request.context.services.settings);
}

QWidget* makeAIAdviceSheet(const SheetRequest& request) {
    return new AIAdviceSheet(request.context.advisor, request.context.scanSession, request.dismiss);
}

} // namespace quorvane::app
