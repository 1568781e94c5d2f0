#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/sheet_context.h"
#include "app/state/sheet_routing.h"
#include "engine/model/next_best_action.h"
#include "engine/update/update_manifest.h"

class QWidget;

namespace quorvane::app {

// What a sheet's content is built from: the workspace's context, the route's data, the callback of
// the cleanup sheets and the sheet's own dismiss action.
struct SheetRequest {
    SheetContent kind;
    SheetContext context;
    // The presented action (action route).
    std::optional<NextBestAction> action;
    // The selected actions (batch plan) or the duplicate cleanup actions (quick cleanup).
    std::vector<NextBestAction> actions;
    // Called once after every cleanup run that ended, completed, partial or failed, with the
    // identifiers of the actions that completed (possibly none); the sheet stays open. The window
    // then drops those actions and scans the scope again quietly.
    std::function<void(const std::vector<std::string>&)> onExecuted;
    std::function<void()> dismiss;
    // The release of the what's-new sheet.
    std::optional<UpdateManifest::Release> release{};
    // Called with an action's id when a preparation's full comparison proved the copies of its
    // sampled group different; the window then drops the group from its figures and actions.
    std::function<void(const std::string&)> onDisproved{};
};

// Builds the content of one kind of sheet; the sheet takes ownership. Null gives the empty sheet.
using SheetFactory = std::function<QWidget*(const SheetRequest&)>;

} // namespace quorvane::app
