/*
 * Connects each sheet kind listed here to the function that builds its content, so that the router
 * can make a sheet when one is requested.
 */
#include "app/app/standard_sheets.h"

#include "app/app/standard_renderers.h"
#include "app/features/ai/views/ai_sheets.h"
#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/features/comparison/views/comparison_sheet.h"
#include "app/features/comparison/views/folder_diff_sheet.h"
#include "app/features/sheets/views/advisory_detail_sheet.h"
#include "app/features/sheets/views/whats_new_sheet.h"
#include "app/features/workspace/views/sheet_router.h"

namespace quorvane::app {

void registerStandardSheets(SheetRouter& router) {
    router.setFactory(SheetContent::advisoryDetail, &makeAdvisoryDetailSheet);
    router.setFactory(SheetContent::actionPlan, &makeActionPlanSheet);
    router.setFactory(SheetContent::batchPlan, &makeBatchPlanSheet);
    router.setFactory(SheetContent::aiSettings, &makeAISettingsSheet);
    router.setFactory(SheetContent::aiAdvice, &makeAIAdviceSheet);
    router.setFactory(SheetContent::quickCleanup, &makeQuickDuplicateCleanupSheet);
    // The comparison builder wants a renderer registry besides the request, so a lambda adapts it
    // to the one-argument form of the other factories. The registry is made anew at each call, not
    // once at registration, and the lambda captures nothing that could go out of scope.
    router.setFactory(SheetContent::comparison,
                      [](const SheetRequest& request) { return makeComparisonSheet(request, standardRenderers()); });
    router.setFactory(SheetContent::folderDiff, &makeFolderDiffSheet);
    router.setFactory(SheetContent::whatsNew, &makeWhatsNewSheet);
}

} // namespace quorvane::app
