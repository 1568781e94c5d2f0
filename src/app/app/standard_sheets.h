#pragma once

namespace quorvane::app {

class SheetRouter;

// Gives the router the content of every sheet kind that is built; the others show the empty sheet.
void registerStandardSheets(SheetRouter& router);

} // namespace quorvane::app
