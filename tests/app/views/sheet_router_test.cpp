/*
 * Checks how the router turns state in the view model into one modal dialog and writes the closing
 * back. A test sets a flag or an action on the model and finds the dialog open right away, without
 * events being processed in between; closing the dialog clears the state again. The fixture's
 * factories log the kind and keep the request, which shows what was built, how often, and with
 * which actions and callbacks. Deleting a closed dialog is deferred, so tests that check for it
 * call settleRouter() first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "app/core/app_core_fixture.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {
namespace {

using test::action;

// A host window, a view model over test services, and a router whose factories log what they built.
struct RouterFixture {
    // The order of these members matters. They are destroyed in reverse, so the router goes before
    // the window and the model it refers to, and the model before its services.
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceViewModel> model = services.make();
    QWidget window;
    SheetRouter router{*model, &window};
    std::vector<SheetKind> built;
    // A copy of the request from the latest factory call, kept so that a test can call its
    // callbacks after the factory has returned. Empty until a factory has run.
    std::optional<SheetRequest> lastRequest;

    // Gives every kind used here a factory except SheetKind::empty, so an empty sheet leaves no
    // entry in the log. The factories capture this fixture by pointer, so it must stay where it
    // was built.
    RouterFixture() {
        window.resize(800, 600);
        window.show();
        for (const SheetKind kind : {SheetKind::advisoryDetail, SheetKind::actionPlan, SheetKind::aiSettings,
                                     SheetKind::aiAdvice, SheetKind::comparison, SheetKind::folderDiff,
                                     SheetKind::batchPlan, SheetKind::quickCleanup, SheetKind::whatsNew}) {
            router.setFactory(kind, [this](const SheetRequest& request) -> QWidget* {
                built.push_back(request.kind);
                lastRequest.emplace(request);
                return new QLabel(QStringLiteral("Inhalt"));
            });
        }
    }

    QDialog* sheet() const { return router.currentSheet(); }
};

// Runs posted events for a few rounds, since one may post another, then delivers deferred
// deletions, which processEvents() called outside an event loop leaves waiting.
void settleRouter() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SheetRouter, AnActionOpensItsSheetWindowModalAndClosingWritesItBack) {
    struct Case {
        std::optional<ActionVerificationKind> kind;
        SheetKind sheet;
    };
    // An action without a verification kind opens the same plan sheet as a reclaimable directory;
    // only the advisory one gets the detail sheet.
    for (const Case& c :
         {Case{ActionVerificationKind::advisory, SheetKind::advisoryDetail}, Case{std::nullopt, SheetKind::actionPlan},
          Case{ActionVerificationKind::reclaimableDirectory, SheetKind::actionPlan}}) {
        RouterFixture f;
        f.model->setPresentedAction(action("a-1", c.kind, 1));
        // This pointer turns null once the dialog is deleted, which is how the end of the test
        // tells a deleted dialog from a merely hidden one.
        QPointer<QDialog> sheet = f.sheet();
        QDialog* open = sheet.data();
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isVisible());
        EXPECT_EQ(open->windowModality(), Qt::WindowModal);
        EXPECT_EQ(open->parentWidget(), &f.window);
        EXPECT_EQ(f.built, std::vector<SheetKind>{c.sheet});
        ASSERT_TRUE(f.lastRequest && f.lastRequest->action);
        EXPECT_EQ(f.lastRequest->action->id, "a-1");

        open->reject();
        // Model and router are cleared within reject() itself; the dialog's deletion is expected
        // only after settling.
        EXPECT_FALSE(f.model->presentedAction());
        EXPECT_FALSE(f.router.currentSheet());
        settleRouter();
        EXPECT_FALSE(sheet);
    }
}

TEST(SheetRouter, EveryFlagOpensItsSheetAndIsWrittenBackToFalse) {
    // Pairs each flag's setter with its getter as member pointers, so one loop can raise the flag
    // and read back what closing did to it.
    struct Case {
        void (WorkspaceViewModel::*set)(bool);
        bool (WorkspaceViewModel::*get)() const;
        SheetKind kind;
    };
    const Case cases[] = {
        {&WorkspaceViewModel::setIsAISettingsPresented, &WorkspaceViewModel::isAISettingsPresented,
         SheetKind::aiSettings},
        {&WorkspaceViewModel::setIsAIAdvicePresented, &WorkspaceViewModel::isAIAdvicePresented, SheetKind::aiAdvice},
        {&WorkspaceViewModel::setIsFolderDiffPresented, &WorkspaceViewModel::isFolderDiffPresented,
         SheetKind::folderDiff},
        {&WorkspaceViewModel::setIsBatchPlanPresented, &WorkspaceViewModel::isBatchPlanPresented, SheetKind::batchPlan},
        {&WorkspaceViewModel::setIsQuickCleanupPresented, &WorkspaceViewModel::isQuickCleanupPresented,
         SheetKind::quickCleanup},
    };
    RouterFixture f;
    for (const Case& c : cases) {
        // The fixture is shared by all rounds, so the log is emptied to hold just the sheet of
        // this one.
        f.built.clear();
        (f.model.get()->*c.set)(true);
        ASSERT_TRUE(f.sheet());
        EXPECT_EQ(f.built, std::vector<SheetKind>{c.kind});
        // Escape closes like the window's close button.
        QTest::keyClick(f.sheet(), Qt::Key_Escape);
        EXPECT_FALSE((f.model.get()->*c.get)());
        EXPECT_FALSE(f.sheet());
    }
}

TEST(SheetRouter, WithoutDataTheComparisonAndWhatsNewSheetsAreEmpty) {
    RouterFixture f;
    f.model->setIsComparisonPresented(true);
    ASSERT_TRUE(f.sheet());
    // The model's flag alone is not enough: with no comparison set, the sheet opens as the empty
    // kind, calls no factory and has no label inside.
    EXPECT_EQ(f.router.currentKind(), SheetKind::empty);
    EXPECT_TRUE(f.built.empty());
    EXPECT_TRUE(f.sheet()->findChildren<QLabel*>().isEmpty());
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    EXPECT_FALSE(f.model->isComparisonPresented());

    f.router.setShowsWhatsNew(true);
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentKind(), SheetKind::empty);
    // Closes the dialog directly instead of with Escape; the flag has to be written back on this
    // way too.
    f.sheet()->close();
    EXPECT_FALSE(f.router.showsWhatsNew());
    EXPECT_FALSE(f.sheet());
}

TEST(SheetRouter, ANewActionReplacesTheOpenSheetAndKeepsItsValue) {
    RouterFixture f;
    f.model->setPresentedAction(action("first", std::nullopt, 1));
    QPointer<QDialog> first = f.sheet();
    ASSERT_TRUE(first);
    // Published while the first sheet is still open. The router has to swap the sheets rather than
    // let the second wait, as both come from the same piece of state.
    f.model->setPresentedAction(action("second", ActionVerificationKind::advisory, 1));
    settleRouter();
    EXPECT_FALSE(first);
    ASSERT_TRUE(f.sheet());
    // For an action, the identity is its id. That is what tells a new action from the same one
    // published again.
    EXPECT_EQ(f.router.currentPresentation()->identity, "second");
    EXPECT_EQ(f.router.currentKind(), SheetKind::advisoryDetail);
    // Closing the replaced sheet wrote nothing back.
    ASSERT_TRUE(f.model->presentedAction());
    EXPECT_EQ(f.model->presentedAction()->id, "second");

    // The same action published again keeps the sheet.
    QDialog* second = f.sheet();
    f.model->setPresentedAction(action("second", ActionVerificationKind::advisory, 1));
    EXPECT_EQ(f.sheet(), second);
    // One call for the first action and one for the second; publishing the second again built
    // nothing.
    EXPECT_EQ(f.built.size(), 2u);
}

TEST(SheetRouter, AnExternalClearClosesTheSheetAndReopeningStartsAfresh) {
    RouterFixture f;
    f.model->setIsAISettingsPresented(true);
    QPointer<QDialog> first = f.sheet();
    ASSERT_TRUE(first);
    // Cleared from the model's side, as opposed to a close by the user.
    f.model->setIsAISettingsPresented(false);
    EXPECT_FALSE(f.sheet());
    settleRouter();
    EXPECT_FALSE(first);
    f.model->setIsAISettingsPresented(true);
    ASSERT_TRUE(f.sheet());
    // Opening the same sheet again calls the factory anew rather than showing the earlier content.
    EXPECT_EQ(f.built.size(), 2u);
}

TEST(SheetRouter, OneSheetAtATimeTheSecondWaitsForTheFirstToClose) {
    RouterFixture f;
    f.model->setIsAISettingsPresented(true);
    QDialog* settings = f.sheet();
    f.model->setIsBatchPlanPresented(true);
    // Unlike a new action, a different flag does not replace the open sheet. Its own flag stays
    // true while it waits.
    EXPECT_EQ(f.sheet(), settings);
    EXPECT_EQ(f.router.currentPresentation()->route, SheetRoute::aiSettings);

    settings->reject();
    // Closing writes back the flag of the closed sheet alone, and the waiting one opens within the
    // same call.
    EXPECT_FALSE(f.model->isAISettingsPresented());
    EXPECT_TRUE(f.model->isBatchPlanPresented());
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentPresentation()->route, SheetRoute::batchPlan);
    EXPECT_EQ(f.built, (std::vector<SheetKind>{SheetKind::aiSettings, SheetKind::batchPlan}));
}

TEST(SheetRouter, ExecutedActionsLeaveTheSnapshotAndSelectionWhileTheSheetStays) {
    RouterFixture f;
    f.model->setSnapshot(test::actionFixture());
    f.model->setSelectedActionIDs({"reclaimable", "kindless", "probable-file"});
    f.model->setIsBatchPlanPresented(true);
    ASSERT_TRUE(f.lastRequest);
    EXPECT_EQ(test::ids(f.lastRequest->actions),
              (std::vector<std::string>{"kindless", "probable-file", "reclaimable"}));
    QDialog* sheet = f.sheet();

    // Reports two of the three selected actions as done. They leave both the snapshot and the
    // selection, so "probable-file" is all that stays selected, and the sheet remains the same
    // dialog.
    f.lastRequest->onExecuted({"kindless", "reclaimable"});
    EXPECT_EQ(f.sheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.model->isBatchPlanPresented());
    EXPECT_EQ(f.model->selectedActionIDs(), std::set<std::string>{"probable-file"});
    for (const auto& remaining : f.model->snapshot().actions) {
        EXPECT_NE(remaining.id, "kindless");
        EXPECT_NE(remaining.id, "reclaimable");
    }
    // A fresh fixture gives the original count; it must have shrunk by the two reported actions
    // and no more.
    EXPECT_EQ(f.model->snapshot().actions.size(), test::actionFixture().actions.size() - 2);

    // The sheet's own dismiss closes it and writes the flag back.
    f.lastRequest->dismiss();
    EXPECT_FALSE(f.model->isBatchPlanPresented());
    EXPECT_FALSE(f.sheet());
}

TEST(SheetRouter, QuickCleanupGetsTheDuplicateCleanupActions) {
    RouterFixture f;
    f.model->setSnapshot(test::actionFixture());
    f.model->setIsQuickCleanupPresented(true);
    ASSERT_TRUE(f.lastRequest);
    EXPECT_EQ(test::ids(f.lastRequest->actions), test::ids(f.model->duplicateCleanupActions()));
    // Naming the expected id as well keeps the comparison above from passing with two empty lists.
    EXPECT_EQ(test::ids(f.lastRequest->actions), std::vector<std::string>{"probable-file"});
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

TEST(SheetRouter, AFixedSizeSheetGetsADialogOfExactlyItsSize) {
    RouterFixture f;
    // Replaces the factory the fixture set for this kind, so nothing is logged for it here.
    f.router.setFactory(SheetKind::aiAdvice, [](const SheetRequest&) -> QWidget* {
        auto* content = new QWidget;
        content->setFixedSize(680, 560);
        return content;
    });
    f.model->setIsAIAdvicePresented(true);
    QDialog* sheet = f.sheet();
    ASSERT_TRUE(sheet);
    // The dialog's size is compared after its pending layout events have been handled.
    settleRouter();
    EXPECT_EQ(sheet->size(), QSize(680, 560));
    sheet->reject();
}

} // namespace
} // namespace quorvane::app
