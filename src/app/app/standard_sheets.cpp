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
    router.setFactory(SheetKind::advisoryDetail, &makeAdvisoryDetailSheet);
    router.setFactory(SheetKind::actionPlan, &makeActionPlanSheet);
    router.setFactory(SheetKind::batchPlan, &makeBatchPlanSheet);
    router.setFactory(SheetKind::aiSettings, &makeAISettingsSheet);
    router.setFactory(SheetKind::aiAdvice, &makeAIAdviceSheet);
    router.setFactory(SheetKind::quickCleanup, &makeQuickDuplicateCleanupSheet);
    router.setFactory(SheetKind::comparison,
                      [](const SheetRequest& request) { return makeComparisonSheet(request, standardRenderers()); });
    router.setFactory(SheetKind::folderDiff, &makeFolderDiffSheet);
    router.setFactory(SheetKind::whatsNew, &makeWhatsNewSheet);
}

} // namespace quorvane::app
