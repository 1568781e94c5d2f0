/*
 * Drives sheets and windows with synthetic key presses and checks that Tab reaches the enabled
 * controls, that focus shows up as changed pixels, and that Escape, Return and Space go to the
 * right owner. The reach tests compare two independent answers: one scans the widget tree for what
 * a user could operate, the other presses Tab and records where focus really lands. Both speak in
 * the same place type, so controls painted inside a list count like separate widgets. A window
 * must be shown and active before any key is sent, and pending events are settled before state or
 * pictures are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include "app/app/ai_sheet_snapshots.h"
#include "app/app/appearance_controller.h"
#include "app/app/qa_snapshot_renderer.h"
#include "app/app/settings_window.h"
#include "app/core/worker_bridge.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/features/qa/qa_snapshot_plan.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/quick_look_dialog.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/sheets/views/advisory_detail_sheet.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app_core_fixture.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Several rounds, because handling one event can post another. Deferred deletes need the explicit
// call: with no event loop running in the test, processEvents alone leaves objects passed to
// deleteLater alive.
void settleKeys() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows a widget as its own active window, so focus and shortcuts work as on a desktop.
bool showKeysActive(QWidget& window) {
    // The result must be checked before sending keys: in a window that is not active, setFocus
    // only notes the wish, and QApplication::focusWidget would not report the control. False means
    // that activation timed out.
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// One place the keyboard can be: a widget, and for the batch plan's card list and the quick
// cleanup's rows, one of their controls (`part`: the batch plan's keeper 0 and method 1, the quick
// cleanup's checkbox 0, keeper 1 and method 2).
struct Stop {
    const QWidget* widget = nullptr;
    // Stays -1 when the stop is a whole widget; describe() prints row and part only from 0 up.
    int row = -1;
    int part = 0;
    // Supplies the order std::set needs and, with it, the equality that ends the Tab walk. All
    // three members count, so two pickers in one list are different stops.
    auto operator<=>(const Stop&) const = default;
};

// Qt sees each of the two lists as a single focus widget, so the list itself has to say which
// inner control is current. A focused list with no current field keeps row -1, which matches
// nothing operableStops() puts in for a list and so can't pass as a reached picker.
Stop stopNow() {
    Stop stop{QApplication::focusWidget()};
    if (const auto* list = qobject_cast<const BatchPlanCardList*>(stop.widget)) {
        if (const auto field = list->focusedField()) {
            stop.row = field->row;
            stop.part = field->method ? 1 : 0;
        }
    }
    if (const auto* list = qobject_cast<const QuickCleanupListView*>(stop.widget)) {
        if (const auto field = list->focusedField()) {
            stop.row = field->row;
            stop.part = int(field->part);
        }
    }
    return stop;
}

// Decides by type and ignores the focus policy, so a button that has dropped out of the Tab chain
// is still expected and shows up as never reached. Scroll bars are sliders by inheritance and are
// taken out again, or each scroll area would demand stops for its bars.
bool takesInput(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// Every control a user could operate now: buttons, fields and anything else taking Tab, each
// picker of the batch plan's cards.
std::set<Stop> operableStops(const QWidget& root) {
    std::set<Stop> stops;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Visibility is judged relative to the root, so a control inside a hidden page is left out
        // even if it was never hidden itself.
        if (!widget->isVisibleTo(&root) || !widget->isEnabled()) continue;
        if (const auto* list = qobject_cast<const BatchPlanCardList*>(widget)) {
            // The method picker of row 2 becomes {list, 2, 1}, just as stopNow() reports it. The
            // continue below keeps the list itself out, so a list without enabled fields adds no
            // stop at all.
            for (const auto& field : list->enabledFields()) stops.insert({widget, field.row, field.method ? 1 : 0});
            continue;
        }
        if (const auto* list = qobject_cast<const QuickCleanupListView*>(widget)) {
            for (const auto& field : list->enabledFields()) stops.insert({widget, field.row, int(field.part)});
            continue;
        }
        // The bit test also accepts Qt::StrongFocus and Qt::WheelFocus, which contain TabFocus,
        // but not a widget that takes focus by click alone.
        if (takesInput(widget) || (widget->focusPolicy() & Qt::TabFocus)) stops.insert({widget});
    }
    return stops;
}

// Presses Tab from the first control until the walk comes back to it; the places visited.
std::vector<Stop> tabWalk(QWidget& root) {
    // The focus chain is a ring through the root, so the search ends at the root when no
    // descendant is visible, enabled and open to Tab.
    QWidget* first = root.nextInFocusChain();
    while (first != &root &&
           !((first->focusPolicy() & Qt::TabFocus) && first->isVisibleTo(&root) && first->isEnabled())) {
        first = first->nextInFocusChain();
    }
    first->setFocus(Qt::TabFocusReason);
    std::vector<Stop> visited;
    // The bound ends walks that never return to their first stop. With A, B, C, B, C and so on,
    // the list fills to 200 entries but holds three distinct stops, which a caller sees by
    // comparing the sizes. A walk stuck on A ends at once with one entry, and the other controls
    // then count as unreached.
    for (int i = 0; i < 200; ++i) {
        const Stop stop = stopNow();
        if (!visited.empty() && stop == visited.front()) break;
        visited.push_back(stop);
        // Lost focus is recorded before stopping, so the walk's last entry shows that Tab led
        // nowhere.
        if (!stop.widget) break;
        QTest::keyClick(const_cast<QWidget*>(stop.widget), Qt::Key_Tab);
    }
    return visited;
}

// Names a stop for failure messages: class, then object name and button text where present, then
// for a list control a suffix such as "row 2 part 1".
std::string describe(const Stop& stop) {
    if (!stop.widget) return "(nothing)";
    std::string name = stop.widget->metaObject()->className();
    if (!stop.widget->objectName().isEmpty()) name += " " + stop.widget->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(stop.widget))
        name += " \"" + button->text().toStdString() + "\"";
    if (stop.row >= 0) name += " row " + std::to_string(stop.row) + " part " + std::to_string(stop.part);
    return name;
}

class SnapshotSheets : public ::testing::Test {
protected:
    // Must stay declared before the fixtures, whose initializer asks it for paths; it is also
    // destroyed after them, so the directory outlives the services that were given those paths.
    quorvane::test::TempTree tree;
    QASnapshotFixtures fixtures{
        qaSnapshotTime(),
        WorkspaceServices{std::make_shared<MemorySettingsStore>(), std::make_shared<FileSystemScopeAccess>(),
                          std::make_shared<MemoryCredentialStore>(), nullptr,
                          AppDataLocations{tree.path("scan-index.sqlite"), tree.path("content-hashes.sqlite")},
                          nullptr}};

    // Needs both a builder registered under exactly this prefix and a plan row carrying it;
    // otherwise the result is null, which callers must assert on. The first matching row decides
    // scheme and size, and a null from the builder itself is passed on.
    std::unique_ptr<QWidget> build(const std::string& prefix) {
        const auto builders = qaSnapshotBuilders();
        const auto builder = builders.find(prefix);
        if (builder == builders.end()) return nullptr;
        for (const QASnapshotRow& row : qaSnapshotPlan()) {
            if (row.prefix != prefix) continue;
            auto widget = builder->second(row, fixtures);
            if (widget) {
                applyColorScheme(widget.get(), row.scheme);
                widget->resize(row.size);
            }
            return widget;
        }
        return nullptr;
    }
};

// The combined plan before its re-check: every keeper and method picker takes input.
std::unique_ptr<BatchPlanSheet> choosingBatchPlanSheet() {
    std::vector<NextBestAction> actions;
    for (const NextBestAction& action : ScanSnapshot::preview(qaSnapshotTime()).actions) {
        // Advisory actions and actions without targets are left out, so the sheet is built just
        // from those with something to pick a keeper or method for.
        if (action.verificationKind != ActionVerificationKind::advisory && !action.targets.empty())
            actions.push_back(action);
    }
    auto state = std::make_unique<BatchPlanSheetState>(std::move(actions), nullptr, nullptr, std::string(),
                                                       WorkerBridge::Poster());
    // The sheet takes ownership of the state; tests that need it afterwards go through
    // sheet->state().
    return std::make_unique<BatchPlanSheet>(std::move(state), nullptr);
}

TEST_F(SnapshotSheets, TabFromTheFirstControlVisitsEveryEnabledControl) {
    std::vector<std::pair<std::string, std::function<std::unique_ptr<QWidget>()>>> sheets{
        {"batch plan choosing", [] { return choosingBatchPlanSheet(); }}};
    for (const char* prefix :
         {"sheet-action-plan-choosing-", "sheet-action-plan-prepared-", "sheet-batch-plan-prepared-",
          "sheet-quick-cleanup-", "sheet-comparison-", "sheet-folder-diff-", "sheet-ai-settings-openai-",
          "sheet-ai-settings-off-", "sheet-ai-advice-", "sheet-whats-new-", "sheet-action-plan-done-",
          "sheet-batch-plan-done-", "sheet-quick-cleanup-running-", "sheet-folder-diff-empty-",
          "sheet-ai-advice-failed-", "sheet-ai-advice-earlier-"}) {
        // The prefix is captured by value because the lambda runs after this loop has ended; the
        // pointer stays valid since it refers to a string literal.
        sheets.emplace_back(prefix, [this, prefix] { return build(prefix); });
    }
    for (const auto& [name, make] : sheets) {
        SCOPED_TRACE(name);
        auto sheet = make();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(showKeysActive(*sheet));
        settleKeys();
        // Collected before the walk, so what Tab must reach is fixed by the sheet as it first
        // settled and not by anything the key presses change.
        const std::set<Stop> expected = operableStops(*sheet);
        const std::vector<Stop> walk = tabWalk(*sheet);
        const std::set<Stop> visited(walk.begin(), walk.end());
        // Without a minimum, a sheet that exposed no controls would pass the loop below without
        // checking anything.
        EXPECT_GE(expected.size(), 2u);
        for (const Stop& stop : expected) {
            EXPECT_TRUE(visited.count(stop)) << "never reached: " << describe(stop);
        }
        // The walk comes round: Tab never sticks in one control.
        EXPECT_EQ(visited.size(), walk.size());
        sheet->hide();
    }
}

// Pixels of `after` that differ clearly from `before` within `area` (in widget points).
int changedPixels(const QImage& before, const QImage& after, const QRect& area) {
    // Pictures hold device pixels while the area is in widget points. At a ratio of 2, pixel 301
    // falls on point 150. Both pictures must have the same size, since one pair of coordinates
    // indexes both.
    const qreal ratio = after.devicePixelRatio();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (!area.contains(QPoint(int(x / ratio), int(y / ratio)))) continue;
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            // The three channel differences are summed, out of at most 765. A grey shift of 13 per
            // channel gives 39 and is ignored, 14 gives 42 and counts, so faint rendering
            // differences don't pass for a ring.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40)
                ++changed;
        }
    }
    return changed;
}

// The single cleanup sheet, before and after its re-check, in both schemes: at every Tab stop a
// ring appears around the control that took focus (against the picture with the stop before it).
TEST_F(SnapshotSheets, EveryTabStopOfTheSingleSheetShowsItsRing) {
    for (const char* prefix : {"sheet-action-plan-choosing-", "sheet-action-plan-prepared-"}) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::string(prefix) + (scheme == ColorScheme::dark ? "dark" : "light"));
            auto sheet = build(prefix);
            ASSERT_TRUE(sheet);
            // Overrides the scheme build() took from the plan row, so each prefix is tried in
            // both.
            applyColorScheme(sheet.get(), scheme);
            ASSERT_TRUE(showKeysActive(*sheet));
            settleKeys();
            const std::vector<Stop> walk = tabWalk(*sheet);
            ASSERT_GE(walk.size(), 3u);
            std::vector<QImage> pictures;
            for (const Stop& stop : walk) {
                // The walk only collects the stops; this second pass visits them again by setFocus
                // and photographs the sheet at each. The Tab reason matters, as widgets may draw a
                // ring only for keyboard focus. All pictures are taken before any comparison
                // because the first stop is compared with the last.
                const_cast<QWidget*>(stop.widget)->setFocus(Qt::TabFocusReason);
                settleKeys();
                pictures.push_back(sheet->grab().toImage());
            }
            for (std::size_t i = 0; i < walk.size(); ++i) {
                const QWidget* widget = walk[i].widget;
                SCOPED_TRACE(describe(walk[i]));
                // The previous stop, wrapping round: of 5 pictures, index 0 uses 4 and index 3
                // uses 2. Adding the size before subtracting keeps the unsigned index from going
                // below zero.
                const QImage& before = pictures[(i + walk.size() - 1) % walk.size()];
                // Widened by 4 points on each side, so a ring drawn just outside the control is
                // counted too.
                const QRect area =
                    QRect(widget->mapTo(sheet.get(), QPoint(0, 0)), widget->size()).adjusted(-4, -4, 4, 4);
                // Roughly half the outline has to change: a 120 by 30 control needs more than 150
                // pixels. The width is capped at 200, so a 500-point-wide field needs more than
                // 230 rather than 530.
                EXPECT_GT(changedPixels(before, pictures[i], area), std::min(widget->width(), 200) + widget->height());
            }
            sheet->hide();
        }
    }
}

// Checks reach alone: unlike the sheet test above, a walk that repeats a stop does not fail here,
// and a single control is enough.
TEST(AdvisoryDetailSheetKeys, TabVisitsEveryEnabledControl) {
    NextBestAction advice = test::action("advisory-1", ActionVerificationKind::advisory, 3, 1'000'000);
    advice.steps.push_back(ActionPlanStep{"s", "Schritt", "Erklärung", false});
    AdvisoryDetailSheet sheet(advice, {});
    ASSERT_TRUE(showKeysActive(sheet));
    const std::set<Stop> expected = operableStops(sheet);
    const std::vector<Stop> walk = tabWalk(sheet);
    const std::set<Stop> visited(walk.begin(), walk.end());
    EXPECT_FALSE(expected.empty());
    for (const Stop& stop : expected) EXPECT_TRUE(visited.count(stop)) << "never reached: " << describe(stop);
}

TEST(BatchPlanKeys, ThePickersOpenFromTheKeyboardAndShowWhereTheKeyboardIs) {
    auto sheet = choosingBatchPlanSheet();
    ASSERT_TRUE(showKeysActive(*sheet));
    auto* list = sheet->findChild<BatchPlanCardList*>();
    ASSERT_TRUE(list);
    const auto fields = list->enabledFields();
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields.front(), (BatchPlanCardList::Field{0, false}));
    // Taken before the list gets focus, as the baseline the focused picture must differ from.
    const QImage unfocused = list->viewport()->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    settleKeys();
    // Entering by Tab has to land on the first enabled field. An empty result would compare
    // unequal and fail here too.
    ASSERT_EQ(list->focusedField(), fields.front());
    EXPECT_NE(list->viewport()->grab().toImage(), unfocused);

    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(list->openMenu());
    EXPECT_EQ(list->openMenu()->objectName(), QStringLiteral("batchPlanKeeperMenu"));
    // An open popup grabs the keyboard, so it has to be gone before the next key is meant for the
    // list.
    list->openMenu()->close();
    settleKeys();

    // Shift+Tab from the first picker leaves the list backwards.
    QTest::keyClick(list, Qt::Key_Backtab);
    EXPECT_FALSE(list->hasFocus());
    // Escape and Return are the sheet's, not the list's.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // Built by hand so that its accepted flag can be read afterwards. QApplication offers an
        // ignored key press to the parent widgets in turn, so a flag still unset means that
        // neither the list nor anything above it consumed the press.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        EXPECT_FALSE(press.isAccepted());
    }
}

// The quick cleanup's rows: Tab reaches each row's checkbox, keeper and method in turn, each with
// a ring of its own around that control; Space toggles the checkbox or opens the field's menu.
TEST(QuickCleanupKeys, EveryRowControlIsATabStopWithItsRingAndWorksFromTheKeyboard) {
    auto sheet = quickCleanupSnapshotSheet(ScanSnapshot::preview(qaSnapshotTime()), false);
    // The cast is unchecked and relies on the snapshot builder returning this very type.
    auto* quick = static_cast<QuickDuplicateCleanupSheet*>(sheet.get());
    sheet->resize(980, 640);
    ASSERT_TRUE(showKeysActive(*sheet));
    QuickCleanupListView* list = quick->list();
    const auto fields = list->enabledFields();
    // Each row must offer all three controls, so 4 rows mean 12 fields. A disabled picker in any
    // row would break the fixed order the loop below steps through.
    ASSERT_EQ(fields.size(), std::size_t(3 * list->model()->rowCount()));
    using Part = QuickCleanupListView::Part;
    const QImage unfocused = list->viewport()->grab().toImage();
    const qreal ratio = unfocused.devicePixelRatio();

    list->setFocus(Qt::TabFocusReason);
    settleKeys();
    // The order of the parts is the expected Tab order. Each round ends with one Tab, so the next
    // round's first assertion also proves that step.
    for (const Part part : {Part::checkbox, Part::keeper, Part::method}) {
        SCOPED_TRACE(int(part));
        const QuickCleanupListView::Field expected{0, part};
        ASSERT_EQ(list->focusedField(), expected);
        // The ring: pixels change just outside the focused control, none far from it.
        const QImage focused = list->viewport()->grab().toImage();
        // In viewport points, 3 wider on each side: a 20 by 20 checkbox gives a 26 by 26 ring
        // area, which needs more than 52 changed pixels.
        const QRect ring = list->fieldRect(expected).adjusted(-3, -3, 3, 3);
        int near = 0;
        int far = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                // Compared exactly, without a colour threshold, because the far count must be
                // zero: a repaint anywhere else in the viewport, however faint, fails the test.
                if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
                (ring.contains(QPoint(int(x / ratio), int(y / ratio))) ? near : far) += 1;
            }
        }
        EXPECT_GT(near, ring.width() + ring.height());
        EXPECT_EQ(far, 0);

        // All three parts belong to row 0, so its action is the one whose selection Space must
        // flip.
        const std::string id = list->rowModel()->row(0).actionID;
        const bool selected = quick->state().isSelected(id);
        QTest::keyClick(list, Qt::Key_Space);
        settleKeys();
        if (part == Part::checkbox) {
            EXPECT_NE(quick->state().isSelected(id), selected);
            EXPECT_FALSE(quick->openMenu());
            // Back as it was, so the next rings are told against the same rows.
            QTest::keyClick(list, Qt::Key_Space);
            settleKeys();
            EXPECT_EQ(quick->state().isSelected(id), selected);
        } else {
            ASSERT_TRUE(quick->openMenu());
            EXPECT_EQ(quick->openMenu()->objectName(), part == Part::keeper ? QStringLiteral("quickCleanupKeeperMenu")
                                                                            : QStringLiteral("quickCleanupMethodMenu"));
            quick->openMenu()->close();
            settleKeys();
            // Not a Tab reason: that would enter the list at its first field again, as the end of
            // this test expects, while here the following Tab must go on from the field whose menu
            // was just closed.
            list->setFocus(Qt::OtherFocusReason);
            settleKeys();
        }
        QTest::keyClick(list, Qt::Key_Tab);
        settleKeys();
    }
    // Three Tabs from row 0's checkbox have passed its keeper and method and must now cross into
    // the next row.
    EXPECT_EQ(list->focusedField(), (QuickCleanupListView::Field{1, Part::checkbox}));
    // Shift+Tab walks back, and from the first control leaves the list.
    QTest::keyClick(list, Qt::Key_Backtab);
    EXPECT_EQ(list->focusedField(), (QuickCleanupListView::Field{0, Part::method}));
    // Focus is dropped first because setFocus on a widget that already has it sends no new focus
    // event, and the list would stay on the method field.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->focusedField(), (QuickCleanupListView::Field{0, Part::checkbox}));
    QTest::keyClick(list, Qt::Key_Backtab);
    EXPECT_FALSE(list->hasFocus());
}

TEST(BatchPlanKeys, OnceTheKeepersLockTheListLeavesTheTabChain) {
    auto sheet = choosingBatchPlanSheet();
    ASSERT_TRUE(showKeysActive(*sheet));
    auto* list = sheet->findChild<BatchPlanCardList*>();
    list->setFocus(Qt::TabFocusReason);
    // Focus must really be in the list beforehand, or its absence at the end would prove nothing.
    ASSERT_TRUE(list->hasFocus());
    // A prepared batch locks the keepers and the methods.
    PreparedCleanupPlan plan;
    plan.preparedAt = qaSnapshotTime();
    Json batch = Json::object();
    batch["id"] = "batch-00000000-0000-4000-8000-000000000000";
    // Taken from a serialized plan, so the time has the same text form that the plan's own JSON
    // uses. The empty list of plans is enough to count as a prepared batch.
    batch["preparedAt"] = plan.toJson()["preparedAt"];
    batch["plans"] = Json::array();
    // Changes the state under a sheet that is already on screen, so the list has to react live:
    // drop its fields, give up focus and leave the Tab chain.
    sheet->state().seed(PreparedCleanupBatch::fromJson(batch), {});
    settleKeys();
    EXPECT_TRUE(list->enabledFields().empty());
    EXPECT_FALSE(list->hasFocus());
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
}

// The ring of a focused button: the band along its edge changes when it takes focus.
int changedEdgePixels(const QImage& before, const QImage& after) {
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // The band is 4 image pixels deep, not widget points. In a 100 by 30 picture it covers
            // x below 4 or from 96 and y below 4 or from 26, 976 pixels in all.
            const bool edge = x < 4 || y < 4 || x >= before.width() - 4 || y >= before.height() - 4;
            if (!edge) continue;
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            // A stricter limit than in changedPixels(): 30 per channel sums to 90 and is ignored,
            // 31 gives 93 and counts.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90)
                ++changed;
        }
    }
    return changed;
}

TEST(SheetButtonFocus, AFocusedDestructiveButtonShowsItsRingInEveryScheme) {
    // The two ways a button can look red: by a tint on a prominent fill, or by the destructive
    // flag on a bordered one. Each case uses just one of them.
    struct Case {
        const char* name;
        SheetButton::Style style;
        bool destructive;
    };
    for (const Case& c : {Case{"red fill", SheetButton::Style::prominent, false},
                          Case{"red title", SheetButton::Style::bordered, true}}) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::string(c.name) + (scheme == ColorScheme::dark ? " dark" : " light"));
            QWidget window;
            applyColorScheme(&window, scheme);
            auto* row = new QHBoxLayout(&window);
            // Created before the button under test, so it comes first in the focus chain and one
            // Tab leads from it to the other.
            auto* other = new SheetButton(QStringLiteral("Abbrechen"), SheetButton::Style::bordered, &window);
            auto* button = new SheetButton(QStringLiteral("Ausführen"), c.style, &window);
            if (c.style == SheetButton::Style::prominent) button->setTint(actionPlanDestructiveTint());
            button->setDestructive(c.destructive);
            row->addWidget(other);
            row->addWidget(button);
            ASSERT_TRUE(showKeysActive(window));
            // Puts focus on the neighbour first, so both pictures come from an active window and
            // differ by the button's focus, not by window activation.
            other->setFocus(Qt::TabFocusReason);
            settleKeys();
            const QImage before = button->grab().toImage();
            QTest::keyClick(other, Qt::Key_Tab);
            settleKeys();
            ASSERT_TRUE(button->hasFocus());
            const QImage after = button->grab().toImage();
            // Most of the perimeter, not a stray pixel.
            EXPECT_GT(changedEdgePixels(before, after), button->width() + button->height());
        }
    }
}

TEST(SettingsWindowKeys, EscapeAndControlWCloseTheWindow) {
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
        // A fresh window for each shortcut, since the first one closes it.
        SettingsWindow window;
        auto* content = new QWidget;
        auto* field = new QLineEdit(content);
        window.setContent(content);
        ASSERT_TRUE(showKeysActive(window));
        field->setFocus();
        // Sent to the line edit rather than the window, so the shortcut has to work while a text
        // field holds focus.
        QTest::keyClick(field, keys.key(), keys.keyboardModifiers());
        settleKeys();
        EXPECT_FALSE(window.isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST(QuickLookKeys, EscapeInTheWindowBelowClosesThePreviewFirst) {
    quorvane::test::TempTree tree;
    tree.write("notes.txt", "hello");
    QWidget window;
    auto* field = new QLineEdit(&window);
    // Counts how often Escape gets through to the window's own shortcut, which tells apart who
    // handled each press.
    int windowEscapes = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, [&windowEscapes] { ++windowEscapes; });
    QuickLookState preview(field);
    ASSERT_TRUE(showKeysActive(window));
    preview.show(tree.path("notes.txt"));
    settleKeys();
    ASSERT_TRUE(preview.dialog());
    // Opening the preview may have moved activation to it; Escape has to be typed in the window
    // below while the preview is still open.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Escape);
    settleKeys();
    EXPECT_FALSE(preview.dialog());
    EXPECT_FALSE(preview.path());
    // The first press must be used up by the preview: a count of 1 here would mean that one Escape
    // acted on both.
    EXPECT_EQ(windowEscapes, 0);
    // With the preview gone the window has Escape again.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
}

TEST(CleanupConfirmationScheme, TheBoxTakesItsWindowsSchemeAndFollowsIt) {
    QWidget window;
    applyColorScheme(&window, ColorScheme::dark);
    QMessageBox* box =
        openCleanupConfirmation(&window, QStringLiteral("box"), QStringLiteral("Titel"), QStringLiteral("Text"),
                                QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), &window, nullptr, nullptr);
    // Lightness runs from 0 to 255. Ground below 80 and text above 170 leave a gap of at least 90,
    // so the check demands readable contrast without fixing exact colours.
    EXPECT_LT(box->palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(box->palette().color(QPalette::WindowText).lightness(), 170);
    // Its texts with it: light on the dark ground.
    const auto labels = box->findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    // Checked label by label, because a child widget can carry a palette of its own that differs
    // from the box's.
    for (const QLabel* label : labels) EXPECT_GT(label->palette().color(QPalette::WindowText).lightness(), 170);
    applyColorScheme(&window, ColorScheme::light);
    // Read without settling events first, so the open box must have followed by the time
    // applyColorScheme() on its window returns.
    EXPECT_GT(box->palette().color(QPalette::Window).lightness(), 170);
    // Closed and settled while the parent window still exists, so any deferred deletion of the box
    // runs before the window is destroyed.
    box->close();
    settleKeys();
}

} // namespace
} // namespace quorvane::app
