/*
 * Opens the whole workspace window, walks it with the Tab key and checks the order of the stops
 * and the focus mark each of them paints. FocusWindow builds the window with a scan in it,
 * headerAndToolbar gives the expected order, and reachable drops the controls that the current
 * width or state takes out of the walk. The test first records the complete walk with two pictures
 * per stop, and afterwards checks that record, so a failure can print the entire route.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/toolbar/views/type_filter_menu.h"
#include "app/features/toolbar/views/visual_option_menu.h"
#include "app/features/toolbar/views/visualization_controls.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

// Handling one event can post others, such as a repaint after a layout change; the repeated passes
// give those a turn before something is measured.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Used for failure messages: a QPushButton named scanButton with the text "Scan" reads as
// QPushButton scanButton "Scan". A missing focus widget has a text too, so a broken walk can still
// be printed.
std::string describe(const QWidget* widget) {
    if (!widget) return "(nothing)";
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) name += " " + widget->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += " \"" + button->text().toStdString() + "\"";
    return name;
}

// Pixels that differ clearly between two paints of the same control.
int changedPixels(const QImage& before, const QImage& after) {
    // Pictures of different size cannot be compared point by point, so the whole earlier picture
    // counts as changed.
    if (before.size() != after.size()) return before.width() * before.height();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            // The differences of the three channels are added and must exceed 90: a grey going
            // from 40 to 70 gives exactly 90 and is not counted, one going to 71 gives 93 and is.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90)
                ++changed;
        }
    }
    return changed;
}

// The main window with a scan shown, active, so that Tab moves the real keyboard focus.
struct FocusWindow {
    // Declared before the view so that it is destroyed after it; the view is built on these
    // services and must not outlive them.
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceView> view;

    FocusWindow(ColorScheme scheme, QSize size) {
        view = std::make_unique<WorkspaceView>(services.services(), standardWorkspaceFeatures());
        // A running animation would change pixels between two grabs and be mistaken for a focus
        // ring.
        view->setAnimationsEnabled(false);
        applyColorScheme(view.get(), scheme);
        view->resize(size);
        view->viewModel().scanSession().setSnapshot(test::panelSnapshot());
        view->show();
        view->activateWindow();
        // Kept in a field because a fatal assertion cannot be used in a constructor; the test
        // asserts it before it sends keys.
        active = QTest::qWaitForWindowActive(view.get());
        settle();
    }
    bool active = false;

    // Searches the whole tree below the view and gives null when no child has that name and type,
    // so callers check the result.
    template <class T = QWidget>
    T* child(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

// The controls of the header and the toolbar, in reading order, and the visualisation after them.
struct Control {
    const char* name;
    // The lookup is a function because the list is made apart from any window; each call searches
    // the window it is given.
    std::function<QWidget*(const FocusWindow&)> find;
};

std::vector<Control> headerAndToolbar() {
    const auto named = [](const char* name) { return [name](const FocusWindow& w) { return w.child(name); }; };
    // Takes a plain function pointer, so the lambdas passed in may not capture and must spell out
    // QWidget* as their return type. Without it each would return its own menu or button type and
    // not convert to the pointer.
    const auto toolbar = [](QWidget* (*pick)(const VisualizationControls&)) {
        return [pick](const FocusWindow& w) {
            const auto* controls = w.view->findChild<VisualizationControls*>();
            return controls ? pick(*controls) : nullptr;
        };
    };
    // The order of these entries is itself the expectation: the test compares it with the order of
    // the Tab stops. A new control belongs at its place on the screen, not at the end.
    return {
        {"scope", named("scopeButton")},
        {"choose folder", named("chooseButton")},
        {"compare", named("compareButton")},
        {"diff", named("diffButton")},
        {"header overflow", named("overflowButton")},
        {"scan", named("scanButton")},
        {"ai", named("aiButton")},
        {"appearance", named("appearanceButton")},
        {"kpi switch", named("kpiButton")},
        {"view mode", toolbar([](const VisualizationControls& c) -> QWidget* { return c.viewModeMenu(); })},
        {"size mode", toolbar([](const VisualizationControls& c) -> QWidget* { return c.sizeModeMenu(); })},
        {"colour mode", toolbar([](const VisualizationControls& c) -> QWidget* { return c.colorModeMenu(); })},
        {"palette", toolbar([](const VisualizationControls& c) -> QWidget* { return c.paletteMenu(); })},
        {"relations", toolbar([](const VisualizationControls& c) -> QWidget* { return c.relationModeMenu(); })},
        {"labels", toolbar([](const VisualizationControls& c) -> QWidget* { return c.labelModeMenu(); })},
        {"filter", toolbar([](const VisualizationControls& c) -> QWidget* { return c.filterModeMenu(); })},
        {"type filter", toolbar([](const VisualizationControls& c) -> QWidget* { return c.typeFilterMenu(); })},
        {"toolbar overflow", toolbar([](const VisualizationControls& c) -> QWidget* { return c.overflowButton(); })},
        {"zoom in", toolbar([](const VisualizationControls& c) -> QWidget* { return c.zoomInButton(); })},
        {"zoom out", toolbar([](const VisualizationControls& c) -> QWidget* { return c.zoomOutButton(); })},
        {"display options", toolbar([](const VisualizationControls& c) -> QWidget* { return c.displayButton(); })},
    };
}

// Visibility is asked relative to the root, so a control inside a hidden parent counts as hidden.
// The last test is for the Tab bit of the focus policy: StrongFocus contains it, ClickFocus does
// not.
bool reachable(const QWidget* widget, const QWidget& root) {
    return widget && widget->isVisibleTo(&root) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

TEST(MainWindowFocus, TabWalksTheWindowInReadingOrderAndEveryControlShowsItsRing) {
    struct Case {
        const char* what;
        ColorScheme scheme;
        QSize size;
    };
    const Case cases[] = {
        {"dark, wide", ColorScheme::dark, QSize(1600, 1000)},
        {"light, wide", ColorScheme::light, QSize(1600, 1000)},
        {"dark, narrow", ColorScheme::dark, QSize(1000, 650)},
        // Light last: the scheme reaches the application's palette, which later tests expect light.
        {"light, narrow", ColorScheme::light, QSize(1000, 650)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FocusWindow w(c.scheme, c.size);
        ASSERT_TRUE(w.active);
        const std::vector<Control> controls = headerAndToolbar();

        std::vector<std::pair<const Control*, QWidget*>> expected;
        for (const Control& control : controls) {
            QWidget* widget = control.find(w);
            // A control has to exist at every width; one that is merely hidden or disabled passes
            // here and is left out of the expected stops below.
            ASSERT_NE(widget, nullptr) << control.name;
            if (reachable(widget, *w.view)) expected.emplace_back(&control, widget);
        }
        // Keeps the test from passing on a nearly empty list, and makes the call to front() below
        // valid.
        ASSERT_GE(expected.size(), 10u);

        // Each stop painted with the focus, then again once Tab has moved the focus on.
        std::vector<QWidget*> walk;
        std::map<const QWidget*, int> ringPixels;
        // The Tab reason makes the first stop receive its focus as the later ones do, since a
        // widget may treat focus from the keyboard differently from focus by mouse or code.
        expected.front().second->setFocus(Qt::TabFocusReason);
        settle();
        // The walk ends when the focus returns to its first stop. The limit of 200 ends a walk
        // that circles without coming back there, and a lost focus is recorded as null so that the
        // checks below report it.
        for (int i = 0; i < 200; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (!walk.empty() && now == walk.front()) break;
            walk.push_back(now);
            if (!now) break;
            // The same widget is painted with the focus and again after Tab has moved it away, so
            // the difference is what the focus adds.
            const QImage focused = now->grab().toImage();
            QTest::keyClick(now, Qt::Key_Tab);
            settle();
            ringPixels[now] = changedPixels(focused, now->grab().toImage());
        }
        std::string walked;
        for (const QWidget* widget : walk) walked += describe(widget) + "\n";
        SCOPED_TRACE("walk:\n" + walked);

        // Header, then toolbar, in reading order, each once.
        std::size_t last = 0;
        // Other stops may lie between the expected ones: positions 0, 1, 3 pass, while 0, 3, 2
        // fail at the third. As each widget may occur once, the positions really increase.
        for (const auto& [control, widget] : expected) {
            const auto at = std::find(walk.begin(), walk.end(), widget);
            ASSERT_NE(at, walk.end()) << "never reached: " << control->name;
            const auto index = static_cast<std::size_t>(at - walk.begin());
            EXPECT_GE(index, last) << control->name << " out of order";
            last = index;
            EXPECT_EQ(std::count(walk.begin(), walk.end(), widget), 1) << control->name;
        }
        // Every stop shows where the keyboard is: a clear change, not a stray pixel.
        for (const QWidget* widget : walk) {
            ASSERT_NE(widget, nullptr);
            // The bound grows with the control: a button 120 wide and 32 high needs at least 33
            // changed pixels, and a closed ring one pixel thick would change 300.
            EXPECT_GT(ringPixels[widget], std::min(widget->width(), widget->height()))
                << describe(widget) << ": " << ringPixels[widget];
        }
        // Then the visualisation, before the KPI rail and the band.
        auto* host = w.view->findChild<StorageTreemap*>();
        ASSERT_NE(host, nullptr);
        // After the loop above, last holds the position of the final toolbar stop, so the
        // visualisation must come after the whole toolbar.
        const auto hostAt = std::find(walk.begin(), walk.end(), host);
        ASSERT_NE(hostAt, walk.end());
        EXPECT_GT(static_cast<std::size_t>(hostAt - walk.begin()), last);
        for (const char* later : {"kpiRail", "actionsPanel"}) {
            const QWidget* region = w.child(later);
            ASSERT_NE(region, nullptr) << later;
            // Stops inside the region are checked, but none is required: a region without a stop
            // at this size passes.
            for (auto it = walk.begin(); it != walk.end(); ++it) {
                if (*it && region->isAncestorOf(*it)) {
                    EXPECT_GT(it, hostAt) << describe(*it);
                }
            }
        }
        // Only what the keyboard can use: no bare scroll areas.
        for (const QWidget* widget : walk) {
            EXPECT_FALSE(widget && widget->objectName() == QStringLiteral("optionStrip")) << describe(widget);
            EXPECT_FALSE(widget && widget->objectName() == QStringLiteral("kpiTileArea")) << describe(widget);
        }
    }
}

} // namespace
} // namespace quorvane::app
