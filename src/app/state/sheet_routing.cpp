/*
 * Turns presentation values held by several concerns into the one sheet to show, its identity and
 * its content. SheetPresentationState::of copies those values into a plain state, and the query
 * functions read that copy alone, so they need no live model. clearPresentation goes the other way
 * and writes to the model's concerns. A state taken before such a write still shows the old values
 * and has to be taken again.
 */
#include "app/state/sheet_routing.h"

#include <array>

#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// The order is the priority: with aiSettings and batchPlan both raised, firstRequestedPresentation
// returns aiSettings. The array's size is deduced from this list, so a new enumerator left out
// here still compiles but is never found by that search.
constexpr std::array kRoutes{SheetRoute::action,       SheetRoute::aiSettings, SheetRoute::aiAdvice,
                             SheetRoute::comparison,   SheetRoute::folderDiff, SheetRoute::batchPlan,
                             SheetRoute::quickCleanup, SheetRoute::whatsNew};

bool isRaised(const SheetPresentationState& state, SheetRoute route) {
    switch (route) {
    case SheetRoute::action:
        return state.presentedAction.has_value();
    case SheetRoute::aiSettings:
        return state.isAISettingsPresented;
    case SheetRoute::aiAdvice:
        return state.isAIAdvicePresented;
    case SheetRoute::comparison:
        return state.isComparisonPresented;
    case SheetRoute::folderDiff:
        return state.isFolderDiffPresented;
    case SheetRoute::batchPlan:
        return state.isBatchPlanPresented;
    case SheetRoute::quickCleanup:
        return state.isQuickCleanupPresented;
    case SheetRoute::whatsNew:
        return state.showsWhatsNew;
    }
    // Reached only by a value outside the enumerators, since each case returns. Without a default
    // label, compilers can warn when a new route is not handled.
    return false;
}

} // namespace

// The span points into a constexpr array with static storage, so callers may keep it.
std::span<const SheetRoute> allSheetRoutes() noexcept { return kRoutes; }

// The name also serves as the presentation's identity for every route but action, so changing a
// string here changes that identity too. The view points at a literal and stays valid.
std::string_view sheetRouteName(SheetRoute route) noexcept {
    switch (route) {
    case SheetRoute::action:
        return "action";
    case SheetRoute::aiSettings:
        return "aiSettings";
    case SheetRoute::aiAdvice:
        return "aiAdvice";
    case SheetRoute::comparison:
        return "comparison";
    case SheetRoute::folderDiff:
        return "folderDiff";
    case SheetRoute::batchPlan:
        return "batchPlan";
    case SheetRoute::quickCleanup:
        return "quickCleanup";
    case SheetRoute::whatsNew:
        return "whatsNew";
    }
    return "";
}

// The action is copied whole, while of the comparison only its presence is kept. The two
// what's-new values are passed in because none of the three concerns supplies them.
SheetPresentationState SheetPresentationState::of(const ActionSelection& actions, const AdvisorModel& advisor,
                                                  const ComparisonSession& comparison, bool showsWhatsNew,
                                                  bool hasWhatsNewRelease) {
    SheetPresentationState state;
    state.presentedAction = actions.presentedAction();
    state.isAISettingsPresented = advisor.isAISettingsPresented();
    state.isAIAdvicePresented = advisor.isAIAdvicePresented();
    state.isComparisonPresented = comparison.isComparisonPresented();
    state.isFolderDiffPresented = comparison.isFolderDiffPresented();
    state.isBatchPlanPresented = actions.isBatchPlanPresented();
    state.isQuickCleanupPresented = actions.isQuickCleanupPresented();
    state.showsWhatsNew = showsWhatsNew;
    state.hasComparison = comparison.comparison().has_value();
    state.hasWhatsNewRelease = hasWhatsNewRelease;
    return state;
}

std::optional<SheetPresentation> requestedPresentation(const SheetPresentationState& state, SheetRoute route) {
    if (!isRaised(state, route)) return std::nullopt;
    // isRaised has already confirmed that the action is present, so the dereference is sound.
    // Going from action "a" to action "b" gives unequal presentations on the same route, whereas a
    // flag route gives an equal one each time.
    if (route == SheetRoute::action) return SheetPresentation{route, state.presentedAction->id};
    return SheetPresentation{route, std::string(sheetRouteName(route))};
}

// Stops at the first raised route; lower ones stay raised in the state and surface once those
// before them are cleared and a new state is taken.
std::optional<SheetPresentation> firstRequestedPresentation(const SheetPresentationState& state) {
    for (const SheetRoute route : kRoutes) {
        if (auto presentation = requestedPresentation(state, route)) return presentation;
    }
    return std::nullopt;
}

// Does not check whether the route is raised: it answers for any route, and the action route
// without an action gives actionPlan.
SheetContent sheetContent(const SheetPresentationState& state, SheetRoute route) {
    switch (route) {
    case SheetRoute::action:
        if (state.presentedAction && state.presentedAction->verificationKind == ActionVerificationKind::advisory) {
            return SheetContent::advisoryDetail;
        }
        return SheetContent::actionPlan;
    case SheetRoute::aiSettings:
        return SheetContent::aiSettings;
    case SheetRoute::aiAdvice:
        return SheetContent::aiAdvice;
    case SheetRoute::comparison:
        // The flag and the data are separate values, so the sheet can be raised while no
        // comparison exists; it then gets the empty content.
        return state.hasComparison ? SheetContent::comparison : SheetContent::empty;
    case SheetRoute::folderDiff:
        return SheetContent::folderDiff;
    case SheetRoute::batchPlan:
        return SheetContent::batchPlan;
    case SheetRoute::quickCleanup:
        return SheetContent::quickCleanup;
    case SheetRoute::whatsNew:
        return state.hasWhatsNewRelease ? SheetContent::whatsNew : SheetContent::empty;
    }
    return SheetContent::empty;
}

// Resets one route and leaves the others as they are. It goes through the concerns' setters rather
// than a SheetPresentationState, which is only a copy.
void clearPresentation(WorkspaceViewModel& model, SheetRoute route) {
    switch (route) {
    case SheetRoute::action:
        model.actionSelection().setPresentedAction(std::nullopt);
        break;
    case SheetRoute::aiSettings:
        model.advisor().setIsAISettingsPresented(false);
        break;
    case SheetRoute::aiAdvice:
        model.advisor().setIsAIAdvicePresented(false);
        break;
    case SheetRoute::comparison:
        model.comparisonSession().setIsComparisonPresented(false);
        break;
    case SheetRoute::folderDiff:
        model.comparisonSession().setIsFolderDiffPresented(false);
        break;
    case SheetRoute::batchPlan:
        model.actionSelection().setIsBatchPlanPresented(false);
        break;
    case SheetRoute::quickCleanup:
        model.actionSelection().setIsQuickCleanupPresented(false);
        break;
    case SheetRoute::whatsNew:
        break;
    }
}

} // namespace quorvane::app
