#include "app/features/workspace/views/standard_sheets.h"

#include "app/features/workspace/views/sheet_router.h"

namespace quorvane::app {

void registerStandardSheets(SheetRouter& router) {
    // One line per sheet kind: router.setFactory(SheetKind::…, &makeSomeSheet);
    static_cast<void>(router);
}

} // namespace quorvane::app
