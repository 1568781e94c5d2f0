/*
 * Connects two kinds of sheet to the functions that build their content; call it on a router
 * before it opens either kind, or the empty sheet appears.
 */
#include "app/features/workspace/views/standard_sheets.h"

#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/workspace/views/advisory_detail_sheet.h"
#include "app/features/workspace/views/sheet_router.h"

namespace quorvane::app {

void registerStandardSheets(SheetRouter& router) {
    // One line per sheet kind: router.setFactory(SheetKind::…, &makeSomeSheet);
    router.setFactory(SheetKind::advisoryDetail, &makeAdvisoryDetailSheet);
    router.setFactory(SheetKind::actionPlan, &makeActionPlanSheet);
}

} // namespace quorvane::app
