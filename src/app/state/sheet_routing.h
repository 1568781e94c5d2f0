#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/model/next_best_action.h"

namespace quorvane::app {

class ActionSelection;
class AdvisorModel;
class ComparisonSession;
class WorkspaceViewModel;

// The window's modal sheets, one per presentation value, in the order they are looked at.
enum class SheetRoute { action, aiSettings, aiAdvice, comparison, folderDiff, batchPlan, quickCleanup, whatsNew };

// What a sheet shows. `empty` is the sheet with no content, for a value raised without data.
enum class SheetContent {
    advisoryDetail,
    actionPlan,
    aiSettings,
    aiAdvice,
    comparison,
    folderDiff,
    batchPlan,
    quickCleanup,
    whatsNew,
    empty,
};

std::span<const SheetRoute> allSheetRoutes() noexcept;
std::string_view sheetRouteName(SheetRoute route) noexcept;

// The presentation values as they stand: the view model's seven and the window's what's-new flag,
// with what the content depends on.
struct SheetPresentationState {
    std::optional<NextBestAction> presentedAction;
    bool isAISettingsPresented = false;
    bool isAIAdvicePresented = false;
    bool isComparisonPresented = false;
    bool isFolderDiffPresented = false;
    bool isBatchPlanPresented = false;
    bool isQuickCleanupPresented = false;
    bool showsWhatsNew = false;
    bool hasComparison = false;
    bool hasWhatsNewRelease = false;

    // The values as the three concerns that hold them have them now.
    static SheetPresentationState of(const ActionSelection& actions, const AdvisorModel& advisor,
                                     const ComparisonSession& comparison, bool showsWhatsNew, bool hasWhatsNewRelease);
};

// One presentation: its route, and its identity (the action's id for the action route, the route's
// name otherwise). A different identity on the same route is a different sheet.
struct SheetPresentation {
    SheetRoute route = SheetRoute::action;
    std::string identity;
    bool operator==(const SheetPresentation&) const = default;
};

// The presentation asked for on one route; absent while its value is unset.
std::optional<SheetPresentation> requestedPresentation(const SheetPresentationState& state, SheetRoute route);
// The first route, in table order, whose value is set.
std::optional<SheetPresentation> firstRequestedPresentation(const SheetPresentationState& state);
// The content of a route's sheet: advisories get the detail sheet, every other action (also one
// without a verification kind) the plan sheet; comparison and what's-new without data are empty.
SheetContent sheetContent(const SheetPresentationState& state, SheetRoute route);

// Writes a route's value back to unset (none for the action, false for the flags). The what's-new
// flag is the window's own and is not handled here.
void clearPresentation(WorkspaceViewModel& model, SheetRoute route);

} // namespace quorvane::app
