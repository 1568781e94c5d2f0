/*
 * Checks how requests to show a sheet are turned into one presentation. A plain state value is
 * read from the workspace models, the route table decides which request wins, and the route
 * together with that state decides the content. The first tests build the state by hand, and the
 * last one raises the requests on a real model and clears them route by route.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/sheet_routing.h"
#include "app_core_fixture.h"

namespace quorvane::app {
namespace {

using test::action;

// The order is behaviour, not just listing: when several sheets are requested, the earliest route
// in this table wins.
TEST(SheetRouting, RoutesInTableOrder) {
    std::vector<std::string> names;
    for (const SheetRoute route : allSheetRoutes()) names.emplace_back(sheetRouteName(route));
    EXPECT_EQ(names, (std::vector<std::string>{"action", "aiSettings", "aiAdvice", "comparison", "folderDiff",
                                               "batchPlan", "quickCleanup", "whatsNew"}));
}

// Content is derived from the route and the state without asking whether the sheet was requested:
// a default state still yields aiSettings for that route. Only a missing comparison or release
// turns its route into empty content.
TEST(SheetRouting, KindOfEachRoute) {
    struct Case {
        const char* name;
        SheetPresentationState state;
        SheetRoute route;
        SheetContent kind;
    };
    SheetPresentationState advisory;
    advisory.presentedAction = action("cold", ActionVerificationKind::advisory, 1);
    // An action without a verification kind gets the plan sheet; only the advisory kind leads to
    // the detail sheet.
    SheetPresentationState kindless;
    kindless.presentedAction = action("plain", std::nullopt, 1);
    SheetPresentationState exact;
    exact.presentedAction = action("dupes", ActionVerificationKind::exactFile, 2);
    SheetPresentationState withComparison;
    withComparison.hasComparison = true;
    SheetPresentationState withRelease;
    withRelease.hasWhatsNewRelease = true;
    const Case cases[] = {
        {"advisory", advisory, SheetRoute::action, SheetContent::advisoryDetail},
        {"no kind", kindless, SheetRoute::action, SheetContent::actionPlan},
        {"exact file", exact, SheetRoute::action, SheetContent::actionPlan},
        {"ai settings", {}, SheetRoute::aiSettings, SheetContent::aiSettings},
        {"ai advice", {}, SheetRoute::aiAdvice, SheetContent::aiAdvice},
        {"comparison held", withComparison, SheetRoute::comparison, SheetContent::comparison},
        {"no comparison", {}, SheetRoute::comparison, SheetContent::empty},
        {"folder diff", {}, SheetRoute::folderDiff, SheetContent::folderDiff},
        {"batch", {}, SheetRoute::batchPlan, SheetContent::batchPlan},
        {"quick cleanup", {}, SheetRoute::quickCleanup, SheetContent::quickCleanup},
        {"release", withRelease, SheetRoute::whatsNew, SheetContent::whatsNew},
        {"no release", {}, SheetRoute::whatsNew, SheetContent::empty},
    };
    for (const Case& c : cases) EXPECT_EQ(sheetContent(c.state, c.route), c.kind) << c.name;
}

// Requests are added from the end of the table towards its start and never withdrawn, so each new
// one must displace the one before it.
TEST(SheetRouting, FirstRequestedFollowsTheTableAndTheActionsIdIsItsIdentity) {
    SheetPresentationState state;
    EXPECT_FALSE(firstRequestedPresentation(state));
    state.showsWhatsNew = true;
    // A route without an action uses its own name as identity. An action sheet uses the action's
    // id, here "a-1", so two different actions count as different presentations.
    EXPECT_EQ(firstRequestedPresentation(state), (SheetPresentation{SheetRoute::whatsNew, "whatsNew"}));
    state.isBatchPlanPresented = true;
    EXPECT_EQ(firstRequestedPresentation(state)->route, SheetRoute::batchPlan);
    state.isAISettingsPresented = true;
    EXPECT_EQ(firstRequestedPresentation(state)->route, SheetRoute::aiSettings);
    state.presentedAction = action("a-1", std::nullopt, 1);
    EXPECT_EQ(firstRequestedPresentation(state), (SheetPresentation{SheetRoute::action, "a-1"}));
    // Asking for a single route ignores precedence and looks at that route's own request, which
    // was never made here.
    EXPECT_FALSE(requestedPresentation(state, SheetRoute::comparison));
}

TEST(SheetRouting, StateIsReadFromTheViewModelAndClearingWritesEachValueBack) {
    test::WorkspaceFixture fixture;
    const auto model = fixture.make();
    model->actionSelection().setPresentedAction(action("a", ActionVerificationKind::advisory, 1));
    model->advisor().setIsAISettingsPresented(true);
    model->advisor().setIsAIAdvicePresented(true);
    model->comparisonSession().setIsComparisonPresented(true);
    model->comparisonSession().setIsFolderDiffPresented(true);
    model->actionSelection().setIsBatchPlanPresented(true);
    model->actionSelection().setIsQuickCleanupPresented(true);
    // The release sheet has no setter on these models; its request comes in as the first of the
    // two flags.
    const auto raised =
        SheetPresentationState::of(model->actionSelection(), model->advisor(), model->comparisonSession(), true, false);
    for (const SheetRoute route : allSheetRoutes()) {
        EXPECT_TRUE(requestedPresentation(raised, route)) << sheetRouteName(route);
    }
    // A comparison can be requested while none is held; the request stands, and the content for it
    // would be empty.
    EXPECT_FALSE(raised.hasComparison);

    for (const SheetRoute route : allSheetRoutes()) {
        // Its request is passed in by the caller, so there is no model value for clearing to write
        // back.
        if (route == SheetRoute::whatsNew) continue;
        clearPresentation(*model, route);
        // The state is read anew after each clearing, because the earlier value was taken while
        // everything was raised.
        const auto state = SheetPresentationState::of(model->actionSelection(), model->advisor(),
                                                      model->comparisonSession(), false, false);
        EXPECT_FALSE(requestedPresentation(state, route)) << sheetRouteName(route);
    }
    // The loop checks each route just after its own clearing; this confirms that none is still
    // raised, or raised again, at the end.
    EXPECT_FALSE(firstRequestedPresentation(SheetPresentationState::of(model->actionSelection(), model->advisor(),
                                                                       model->comparisonSession(), false, false)));
}

} // namespace
} // namespace quorvane::app
