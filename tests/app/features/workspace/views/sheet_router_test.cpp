/*
 * Drives a SheetRouter through the view model's presentation state and checks that at most one
 * window-modal dialog follows it, and that closing the dialog writes the state back. A setter on
 * the model reaches the router, which picks a SheetContent and asks the factory registered for it
 * to build the content. The fixture's factories log each request, so tests can count builds and
 * call the request's callbacks later. Opening and closing show at once, but a closed dialog is
 * checked for destruction only after settleRouter has run the events. The focus tests also need
 * active windows, so they wait for activation first.
 */
#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/features/comparison/local_node_interaction.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "workspace_fakes.h"

namespace quorvane::app {
namespace {

using test::action;

// A host window, a view model over test services, and a router whose factories log what they built.
struct RouterFixture {
    // The members stand in order of dependency: the model is made from the services, and the
    // router refers to the model and the window. Destruction runs the other way, so the router
    // goes first.
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceViewModel> model = services.make();
    QWidget window;
    SheetRouter router{*model, &window};
    std::vector<SheetContent> built;
    std::optional<SheetRequest> lastRequest;

    RouterFixture() {
        window.resize(800, 600);
        window.show();
        // SheetContent::empty gets no factory, so a sheet opened without data leaves the log of
        // builds untouched.
        for (const SheetContent kind :
             {SheetContent::advisoryDetail, SheetContent::actionPlan, SheetContent::aiSettings, SheetContent::aiAdvice,
              SheetContent::comparison, SheetContent::folderDiff, SheetContent::batchPlan, SheetContent::quickCleanup,
              SheetContent::whatsNew}) {
            // The factory captures this, so the fixture must stay where it was constructed; a copy
            // would leave the router logging into the old object.
            router.setFactory(kind, [this](const SheetRequest& request) -> QWidget* {
                built.push_back(request.kind);
                // Constructed in place rather than assigned: the request leads to references to
                // the view model's concerns, and a class with reference members has no implicit
                // copy assignment.
                lastRequest.emplace(request);
                return new QLabel(QStringLiteral("Inhalt"));
            });
        }
    }

    QDialog* sheet() const { return router.currentSheet(); }
};

// One handled event may post another, hence several rounds. processEvents() does not carry out
// deleteLater() here, so the deferred deletions are sent by hand; without that last line the
// QPointer checks for a destroyed dialog would fail.
void settleRouter() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SheetRouter, AnActionOpensItsSheetWindowModalAndClosingWritesItBack) {
    struct Case {
        std::optional<ActionVerificationKind> kind;
        SheetContent sheet;
    };
    // Of these three only advisory leads to the detail sheet; an action without a kind and one of
    // another kind both get the plan.
    for (const Case& c : {Case{ActionVerificationKind::advisory, SheetContent::advisoryDetail},
                          Case{std::nullopt, SheetContent::actionPlan},
                          Case{ActionVerificationKind::reclaimableDirectory, SheetContent::actionPlan}}) {
        RouterFixture f;
        f.model->actionSelection().setPresentedAction(action("a-1", c.kind, 1));
        // The QPointer turns null when the dialog is destroyed, which the last check needs. The
        // raw pointer beside it is for use only while the dialog still exists.
        QPointer<QDialog> sheet = f.sheet();
        QDialog* open = sheet.data();
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isVisible());
        EXPECT_EQ(open->windowModality(), Qt::WindowModal);
        EXPECT_EQ(open->parentWidget(), &f.window);
        EXPECT_EQ(f.built, std::vector<SheetContent>{c.sheet});
        ASSERT_TRUE(f.lastRequest && f.lastRequest->action);
        EXPECT_EQ(f.lastRequest->action->id, "a-1");

        open->reject();
        // No events run between reject() and these two checks, so the write-back and the router's
        // release of the dialog must both happen within the call.
        EXPECT_FALSE(f.model->actionSelection().presentedAction());
        EXPECT_FALSE(f.router.currentSheet());
        settleRouter();
        EXPECT_FALSE(sheet);
    }
}

TEST(SheetRouter, EveryFlagOpensItsSheetAndIsWrittenBackToFalse) {
    struct Case {
        std::function<void(WorkspaceViewModel&, bool)> set;
        std::function<bool(const WorkspaceViewModel&)> get;
        SheetContent kind;
    };
    const Case cases[] = {
        {[](WorkspaceViewModel& m, bool v) { m.advisor().setIsAISettingsPresented(v); },
         [](const WorkspaceViewModel& m) { return m.advisor().isAISettingsPresented(); }, SheetContent::aiSettings},
        {[](WorkspaceViewModel& m, bool v) { m.advisor().setIsAIAdvicePresented(v); },
         [](const WorkspaceViewModel& m) { return m.advisor().isAIAdvicePresented(); }, SheetContent::aiAdvice},
        {[](WorkspaceViewModel& m, bool v) { m.comparisonSession().setIsFolderDiffPresented(v); },
         [](const WorkspaceViewModel& m) { return m.comparisonSession().isFolderDiffPresented(); },
         SheetContent::folderDiff},
        {[](WorkspaceViewModel& m, bool v) { m.actionSelection().setIsBatchPlanPresented(v); },
         [](const WorkspaceViewModel& m) { return m.actionSelection().isBatchPlanPresented(); },
         SheetContent::batchPlan},
        {[](WorkspaceViewModel& m, bool v) { m.actionSelection().setIsQuickCleanupPresented(v); },
         [](const WorkspaceViewModel& m) { return m.actionSelection().isQuickCleanupPresented(); },
         SheetContent::quickCleanup},
    };
    // One fixture serves all cases, so each depends on the one before having closed: a flag left
    // true would keep its sheet open and make the next one wait.
    RouterFixture f;
    for (const Case& c : cases) {
        f.built.clear();
        c.set(*f.model, true);
        ASSERT_TRUE(f.sheet());
        EXPECT_EQ(f.built, std::vector<SheetContent>{c.kind});
        // Escape closes like the window's close button.
        QTest::keyClick(f.sheet(), Qt::Key_Escape);
        EXPECT_FALSE(c.get(*f.model));
        EXPECT_FALSE(f.sheet());
    }
}

TEST(SheetRouter, WithoutDataTheComparisonAndWhatsNewSheetsAreEmpty) {
    RouterFixture f;
    f.model->comparisonSession().setIsComparisonPresented(true);
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentKind(), SheetContent::empty);
    // The dialog opens even though there is nothing to compare, but no factory is asked, so
    // neither the log nor the dialog holds any content.
    EXPECT_TRUE(f.built.empty());
    EXPECT_TRUE(f.sheet()->findChildren<QLabel*>().isEmpty());
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    EXPECT_FALSE(f.model->comparisonSession().isComparisonPresented());

    // This flag lives on the router itself, not on the view model, so it is set and read back
    // there.
    f.router.setShowsWhatsNew(true);
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentKind(), SheetContent::empty);
    // QDialog turns close() on a visible dialog into reject(), so this takes the same way out as
    // Escape.
    f.sheet()->close();
    EXPECT_FALSE(f.router.showsWhatsNew());
    EXPECT_FALSE(f.sheet());
}

TEST(SheetRouter, ANewActionReplacesTheOpenSheetAndKeepsItsValue) {
    RouterFixture f;
    f.model->actionSelection().setPresentedAction(action("first", std::nullopt, 1));
    QPointer<QDialog> first = f.sheet();
    ASSERT_TRUE(first);
    // The model already holds the second action when the first dialog goes. If that dialog wrote
    // back on closing, it would clear the new action and take the new sheet down with it.
    f.model->actionSelection().setPresentedAction(action("second", ActionVerificationKind::advisory, 1));
    settleRouter();
    EXPECT_FALSE(first);
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentPresentation()->identity, "second");
    EXPECT_EQ(f.router.currentKind(), SheetContent::advisoryDetail);
    // Closing the replaced sheet wrote nothing back.
    ASSERT_TRUE(f.model->actionSelection().presentedAction());
    EXPECT_EQ(f.model->actionSelection().presentedAction()->id, "second");

    // The same action published again keeps the sheet.
    QDialog* second = f.sheet();
    // This is a new action object with the same id. The dialog stays and the log stays at two
    // builds, one for each identity shown.
    f.model->actionSelection().setPresentedAction(action("second", ActionVerificationKind::advisory, 1));
    EXPECT_EQ(f.sheet(), second);
    EXPECT_EQ(f.built.size(), 2u);
}

TEST(SheetRouter, AnExternalClearClosesTheSheetAndReopeningStartsAfresh) {
    RouterFixture f;
    f.model->advisor().setIsAISettingsPresented(true);
    QPointer<QDialog> first = f.sheet();
    ASSERT_TRUE(first);
    f.model->advisor().setIsAISettingsPresented(false);
    EXPECT_FALSE(f.sheet());
    settleRouter();
    EXPECT_FALSE(first);
    f.model->advisor().setIsAISettingsPresented(true);
    ASSERT_TRUE(f.sheet());
    // Two builds for the same flag show that the content is made anew on reopening and not kept
    // from the closed sheet.
    EXPECT_EQ(f.built.size(), 2u);
}

TEST(SheetRouter, OneSheetAtATimeTheSecondWaitsForTheFirstToClose) {
    RouterFixture f;
    f.model->advisor().setIsAISettingsPresented(true);
    QDialog* settings = f.sheet();
    // The second flag stays true while its sheet waits, and that is what brings the sheet up when
    // the first one closes.
    f.model->actionSelection().setIsBatchPlanPresented(true);
    EXPECT_EQ(f.sheet(), settings);
    EXPECT_EQ(f.router.currentPresentation()->route, SheetRoute::aiSettings);

    settings->reject();
    EXPECT_FALSE(f.model->advisor().isAISettingsPresented());
    EXPECT_TRUE(f.model->actionSelection().isBatchPlanPresented());
    ASSERT_TRUE(f.sheet());
    EXPECT_EQ(f.router.currentPresentation()->route, SheetRoute::batchPlan);
    EXPECT_EQ(f.built, (std::vector<SheetContent>{SheetContent::aiSettings, SheetContent::batchPlan}));
}

TEST(SheetRouter, ExecutedActionsLeaveTheSnapshotAndSelectionWhileTheSheetStays) {
    RouterFixture f;
    f.model->scanSession().setSnapshot(test::actionFixture());
    f.model->actionSelection().setSelectedActionIDs({"reclaimable", "kindless", "probable-file"});
    f.model->actionSelection().setIsBatchPlanPresented(true);
    ASSERT_TRUE(f.lastRequest);
    EXPECT_EQ(test::ids(f.lastRequest->actions),
              (std::vector<std::string>{"kindless", "probable-file", "reclaimable"}));
    QDialog* sheet = f.sheet();

    // Two of the three selected actions are reported as done, so only "probable-file" may stay
    // selected, and the open dialog must survive the change to the actions it was built from.
    f.lastRequest->onExecuted({"kindless", "reclaimable"});
    EXPECT_EQ(f.sheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.model->actionSelection().isBatchPlanPresented());
    EXPECT_EQ(f.model->actionSelection().selectedActionIDs(), std::set<std::string>{"probable-file"});
    for (const auto& remaining : f.model->scanSession().snapshot().actions) {
        EXPECT_NE(remaining.id, "kindless");
        EXPECT_NE(remaining.id, "reclaimable");
    }
    // Counted against a fresh fixture: exactly two fewer, so no unrelated action went with them.
    EXPECT_EQ(f.model->scanSession().snapshot().actions.size(), test::actionFixture().actions.size() - 2);

    // The sheet's own dismiss closes it and writes the flag back.
    f.lastRequest->dismiss();
    EXPECT_FALSE(f.model->actionSelection().isBatchPlanPresented());
    EXPECT_FALSE(f.sheet());
}

// The sheets reach the window's own concerns, services and poster through the context the router
// hands them, and the folder-diff sheet's new choice opens the view model's two folder panels.
TEST(SheetRouter, SheetsReachTheWindowsConcernsThroughTheirContext) {
    test::BackgroundFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model = fixture.makeModel();
    QWidget window;
    window.resize(800, 600);
    window.show();
    SheetRouter router{*model, &window};
    std::optional<SheetRequest> request;
    router.setFactory(SheetContent::folderDiff, [&request](const SheetRequest& built) -> QWidget* {
        request.emplace(built);
        return new QLabel(QStringLiteral("Inhalt"));
    });
    model->comparisonSession().setIsFolderDiffPresented(true);
    ASSERT_TRUE(request);
    const SheetContext& context = request->context;
    // Addresses are compared because a sheet must work on the window's own objects; changes made
    // to a copy would never reach the window.
    EXPECT_EQ(&context.scanSession, &model->scanSession());
    EXPECT_EQ(&context.actionSelection, &model->actionSelection());
    EXPECT_EQ(&context.comparisonSession, &model->comparisonSession());
    EXPECT_EQ(&context.advisor, &model->advisor());
    EXPECT_EQ(&context.services, &model->services());

    bool posted = false;
    EXPECT_TRUE(context.poster.post([&posted] { posted = true; }));
    // The task may run only once events are handled, so the test waits for the flag instead of
    // reading it straight away.
    EXPECT_TRUE(test::waitUntil([&posted] { return posted; }));

    // The first panel answers with a folder and the second with none. Both must still have been
    // asked for, left before right.
    fixture.chooser->answers = {std::string("/srv/Alt"), std::nullopt};
    context.chooseFolderDiffScopes();
    ASSERT_EQ(fixture.chooser->panels.size(), 2u);
    EXPECT_EQ(fixture.chooser->panels[0].title, "Linken Ordner auswählen");
    EXPECT_EQ(fixture.chooser->panels[1].title, "Rechten Ordner auswählen");
}

TEST(SheetRouter, QuickCleanupGetsTheDuplicateCleanupActions) {
    RouterFixture f;
    f.model->scanSession().setSnapshot(test::actionFixture());
    f.model->actionSelection().setIsQuickCleanupPresented(true);
    ASSERT_TRUE(f.lastRequest);
    EXPECT_EQ(test::ids(f.lastRequest->actions), test::ids(f.model->actionSelection().duplicateCleanupActions()));
    // Names the expected action outright, since the comparison above would also hold for two empty
    // lists.
    EXPECT_EQ(test::ids(f.lastRequest->actions), std::vector<std::string>{"probable-file"});
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

TEST(SheetRouter, AFixedSizeSheetGetsADialogOfExactlyItsSize) {
    RouterFixture f;
    // Replaces the fixture's factory for this kind, so this build does not appear in the fixture's
    // log.
    f.router.setFactory(SheetContent::aiAdvice, [](const SheetRequest&) -> QWidget* {
        auto* content = new QWidget;
        content->setFixedSize(680, 560);
        return content;
    });
    f.model->advisor().setIsAIAdvicePresented(true);
    QDialog* sheet = f.sheet();
    ASSERT_TRUE(sheet);
    settleRouter();
    // The dialog may add no margin around its content: 680 by 560 inside has to give 680 by 560
    // outside.
    EXPECT_EQ(sheet->size(), QSize(680, 560));
    sheet->reject();
}

// A window with a control that has the keyboard, as a band button has when the user opens a sheet.
struct RouterFocusFixture : RouterFixture {
    QPushButton* band = new QPushButton(QStringLiteral("Details"), &window);
    QPushButton* other = new QPushButton(QStringLiteral("Andere"), &window);

    RouterFocusFixture() {
        other->move(0, 40);
        // Children added to a window that is already visible stay hidden until they are shown, and
        // a hidden button cannot take the focus.
        band->show();
        other->show();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so
        // activation comes before setFocus(). EXPECT is used because the ASSERT macros return from
        // the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        band->setFocus(Qt::TabFocusReason);
    }
};

TEST(SheetRouter, ClosingTheSheetGivesTheKeyboardBackToTheControlThatHadIt) {
    struct Case {
        const char* name;
        std::function<void(RouterFixture&)> close;
    };
    const Case cases[] = {
        {"Escape", [](RouterFixture& f) { QTest::keyClick(f.sheet(), Qt::Key_Escape); }},
        {"the sheet's own close", [](RouterFixture& f) { f.lastRequest->dismiss(); }},
        {"accepted", [](RouterFixture& f) { f.sheet()->accept(); }},
        {"cleared from outside", [](RouterFixture& f) { f.model->actionSelection().setPresentedAction(std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of closing starts from a new window, so focus left over from one case cannot
        // help the next.
        RouterFocusFixture f;
        ASSERT_EQ(QApplication::focusWidget(), f.band);
        f.model->actionSelection().setPresentedAction(action("a-1", std::nullopt, 1));
        ASSERT_TRUE(f.sheet());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet()));
        // Inside the sheet the keyboard moves on; none of that is where it returns to.
        f.other->setFocus();
        c.close(f);
        settleRouter();
        EXPECT_FALSE(f.sheet());
        EXPECT_EQ(QApplication::activeWindow(), &f.window);
        EXPECT_EQ(QApplication::focusWidget(), f.band);
    }
}

TEST(SheetRouter, ASheetThatReplacesOrFollowsAnotherReturnsTheKeyboardToWhereTheFirstCameFrom) {
    RouterFocusFixture f;
    f.model->actionSelection().setPresentedAction(action("a-1", std::nullopt, 1));
    // The second sheet waits for the first; a new action replaces the open one.
    f.model->advisor().setIsAISettingsPresented(true);
    // The origin has to pass through three sheets: a-1 opens from the band button, a-2 replaces
    // it, and the waiting settings follow. Taking the focus anew at each opening would end on a
    // control of a closed sheet.
    f.model->actionSelection().setPresentedAction(action("a-2", std::nullopt, 1));
    ASSERT_TRUE(f.sheet());
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    settleRouter();
    ASSERT_EQ(f.router.currentKind(), SheetContent::aiSettings);
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    settleRouter();
    EXPECT_FALSE(f.sheet());
    EXPECT_EQ(QApplication::focusWidget(), f.band);
}

// The keyboard moved inside the first sheet before a second replaced it: what the second closes
// to is still the control the first came from, not the first sheet's own button.
TEST(SheetRouter, KeyboardMovedInsideASheetThatIsReplacedStillReturnsToWhereTheFirstCameFrom) {
    RouterFocusFixture f;
    // Holds the button of each build in order, index 0 for a-1 and 1 for a-2. They are QPointers
    // because a button dies with its sheet.
    std::vector<QPointer<QPushButton>> inside;
    f.router.setFactory(SheetContent::actionPlan, [&inside](const SheetRequest&) -> QWidget* {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        inside.emplace_back(new QPushButton(QStringLiteral("Ausführen"), content));
        layout->addWidget(inside.back());
        return content;
    });
    // A window counts as active while its sheet is; the sheet itself has the keyboard only once
    // the activation arrives.
    const auto sheetHasTheKeyboard = [&f] {
        // The sheet is read again on every poll, so the same lambda serves both the first dialog
        // and its replacement.
        return QTest::qWaitFor([&f] { return f.sheet() && QApplication::activeWindow() == f.sheet(); });
    };
    f.model->actionSelection().setPresentedAction(action("a-1", std::nullopt, 1));
    ASSERT_TRUE(sheetHasTheKeyboard());
    inside.at(0)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), inside.at(0));

    f.model->actionSelection().setPresentedAction(action("a-2", std::nullopt, 1));
    ASSERT_EQ(f.router.currentPresentation()->identity, "a-2");
    ASSERT_TRUE(sheetHasTheKeyboard());
    inside.at(1)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), inside.at(1));
    // The window's own memory of its focus moves on too: only the router knows where to return.
    f.other->setFocus();
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    settleRouter();
    EXPECT_FALSE(f.sheet());
    EXPECT_EQ(QApplication::activeWindow(), &f.window);
    EXPECT_EQ(QApplication::focusWidget(), f.band);
}

TEST(SheetRouter, WhenTheControlIsGoneTheVisualisationTakesTheKeyboard) {
    RouterFocusFixture f;
    LocalNodeInteraction interaction;
    // An empty registry is enough: the host widget itself takes the keyboard, with no renderer
    // inside it.
    auto* map = new StorageTreemap(RendererRegistry{}, interaction, &f.window);
    map->setGeometry(0, 80, 200, 200);
    map->show();
    f.model->actionSelection().setPresentedAction(action("a-1", std::nullopt, 1));
    ASSERT_TRUE(f.sheet());
    // The control goes while the sheet is still open, so the router must notice by itself that the
    // place to return to no longer exists.
    delete f.band;
    f.band = nullptr;
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    settleRouter();
    // The other button is still there and could take the focus, so this shows that the
    // visualisation is chosen on purpose.
    EXPECT_EQ(QApplication::focusWidget(), map);
    // The map refers to the interaction, which is destroyed before the fixture's window. Left to
    // the window, the map would outlive what it refers to.
    delete map;
}

} // namespace
} // namespace quorvane::app
