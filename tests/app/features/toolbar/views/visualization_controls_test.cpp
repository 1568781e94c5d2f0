/*
 * Drives the real toolbar widgets over a view model and checks both directions: what the state
 * makes them show, and what a click, key or menu entry writes back. Writes to the view state can
 * be read at once, but the widgets catch up through queued refreshes, so a test calls settle
 * between a change and a check of faces, tooltips or enabled buttons. The display and type filter
 * menus are opened with open before their entries are read. The last tests look at pixels in both
 * colour schemes, at folding in a narrow toolbar and at the toolbar's place in the workspace.
 */
#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/toolbar/views/type_filter_menu.h"
#include "app/features/toolbar/views/visual_option_label.h"
#include "app/features/toolbar/views/visualization_controls.h"
#include "app/features/toolbar/visualization_controls_layout.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::panelNode;
using test::WorkspaceFixture;

// The panel's tree, a file directly under the top level, free space of `freeBytes`.
ScanSnapshot toolbarSnapshot(std::int64_t freeBytes) {
    // The added file hangs directly under "root", which the zoom test needs. The scanned size is
    // given as 4500, so a later capacity that differs from it gets a figure of its own.
    ScanSnapshot snapshot = test::panelSnapshot();
    snapshot.nodes.push_back(panelNode("top", "root", "notes.txt", NodeKind::file, 500));
    snapshot.freeImmediateBytes = freeBytes;
    snapshot.scannedAllocatedBytes = 4500;
    return snapshot;
}

// The toolbar over a view model, its queued refreshes landed.
struct Toolbar {
    // With 0 free bytes by default there is no free figure, and at 1440 the strip has far more
    // room than at the 700 of the folding test.
    explicit Toolbar(ScanSnapshot snapshot = toolbarSnapshot(0), int width = 1440) {
        model = fixture.make(std::move(snapshot));
        controls = std::make_unique<VisualizationControls>(model->viewState(), model->scanSession());
        controls->resize(width, int(VisualizationControlsLayout::kHeight));
        controls->show();
        // Lands the refreshes queued while the widget was built and shown, so counters read
        // afterwards start from a quiet toolbar.
        settle();
    }
    // Posted events go out first, then whatever else is pending, so that a queued refresh has run
    // before the next check.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Order matters: the model is made by the fixture, and the controls are built on the model's
    // view state and scan session. Members are destroyed in reverse, so the controls go first and
    // the fixture last.
    WorkspaceFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model;
    std::unique_ptr<VisualizationControls> controls;
};

// Gives the menu as a list of titles, with a dash for a bare separator, so a whole menu can be
// compared at once.
QStringList texts(QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) {
        // A section is a separator with a title.
        result << (action->isSeparator() && action->text().isEmpty() ? QStringLiteral("—") : action->text());
    }
    return result;
}

// Returns the first entry whose text matches exactly, including a count as in ".jpg · 2", or null
// if there is none.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The menus fill themselves when they open.
void open(QMenu* menu) { emit menu->aboutToShow(); }

// Reads the captions from the widget's own figures, so the tests see what it derived, not a second
// derivation.
std::vector<std::string> labelsOf(const VisualizationControls& controls) {
    std::vector<std::string> labels;
    for (const auto& stat : controls.stats()) labels.push_back(stat.label);
    return labels;
}

// The figure and the menu's switch hang on the same free bytes: at 0 both are missing, at 1 both
// are there.
TEST(VisualizationControls, FreeFigureAndSwitchExistTogetherFromOneByte) {
    Toolbar zero(toolbarSnapshot(0));
    EXPECT_EQ(labelsOf(*zero.controls),
              (std::vector<std::string>{"Physisch", "Logisch", "belegt", "Dateien", "Ordner", "erfasst"}));
    open(zero.controls->displayMenu());
    // Without free space the switch is missing altogether rather than greyed out.
    EXPECT_EQ(texts(zero.controls->displayMenu()),
              (QStringList{QStringLiteral("KPIs anzeigen"), QStringLiteral("Medien-Vorschauen (QuickLook)"),
                           QStringLiteral("—"), QStringLiteral("Darstellung zurücksetzen")}));

    Toolbar one(toolbarSnapshot(1));
    EXPECT_EQ(one.controls->stats().size(), 7u);
    // "frei" stands before "erfasst", which stays last, so it has index 5 of seven.
    EXPECT_EQ(one.controls->stats()[5].label, "frei");
    open(one.controls->displayMenu());
    QAction* freeSpace = actionNamed(one.controls->displayMenu(), QStringLiteral("Freien Speicher anzeigen"));
    ASSERT_NE(freeSpace, nullptr);
    EXPECT_TRUE(freeSpace->isChecked());
    // Triggering a checked entry switches it off, and the view state has the new value without
    // waiting for a refresh.
    freeSpace->trigger();
    EXPECT_FALSE(one.model->viewState().showsFreeSpace());
}

// Deriving the figures and laying out the card should follow the snapshot only. Hover, progress
// and selection change often, so the two counters must not move with them.
TEST(VisualizationControls, FiguresAreDerivedPerRevisionNotOnHoverOrProgress) {
    Toolbar toolbar;
    // Taken after the constructor has settled, so the work of building the toolbar is already in
    // the baseline.
    const int derivations = toolbar.controls->statsDerivations();
    const int passes = toolbar.controls->layoutPasses();
    toolbar.model->viewState().hoverModel().setHoveredNodeID("p1");
    for (int tick = 0; tick < 5; ++tick) {
        NativeScanProgress progress;
        progress.discoveredItems = tick;
        toolbar.model->scanSession().setScanProgress(progress);
        // Settling inside the loop gives the five ticks separate refreshes; with one settle at the
        // end they could merge and hide repeated work.
        toolbar.settle();
    }
    // A selection changes the zoom buttons but none of the figures.
    toolbar.model->viewState().setSelectedNodeID("p1");
    toolbar.settle();
    EXPECT_EQ(toolbar.controls->statsDerivations(), derivations);
    EXPECT_EQ(toolbar.controls->layoutPasses(), passes);

    ScanSnapshot bigger = toolbarSnapshot(0);
    // The capacity differs from the 4500 bytes scanned, so the new snapshot brings a visible
    // fourth figure.
    bigger.totalCapacityBytes = 2'000'000'000'000;
    toolbar.model->scanSession().setSnapshot(bigger);
    toolbar.settle();
    // Exactly one more: one new snapshot costs one derivation.
    EXPECT_EQ(toolbar.controls->statsDerivations(), derivations + 1);
    ASSERT_GE(toolbar.controls->stats().size(), 4u);
    EXPECT_EQ(toolbar.controls->stats()[3].label, "Kapazität");
    // Only the number is compared; the unit after it is left open.
    EXPECT_EQ(toolbar.controls->stats()[3].value.substr(0, 3), "2,0");
}

// The option menus are read without open, unlike the display menu: their entries are there once
// the toolbar has settled.
TEST(VisualizationControls, OptionMenusWriteThroughTheViewModel) {
    Toolbar toolbar;
    auto* views = toolbar.controls->viewModeMenu();
    ASSERT_EQ(views->menu()->actions().size(), 14);
    EXPECT_EQ(views->menu()->actions()[0]->text(), QStringLiteral("Treemap"));
    EXPECT_EQ(views->menu()->actions()[13]->text(), QStringLiteral("3D-Welt"));
    // The default view mode is checked from the start, before anything has been chosen.
    EXPECT_TRUE(views->menu()->actions()[0]->isChecked());

    auto* palettes = toolbar.controls->paletteMenu();
    ASSERT_EQ(palettes->menu()->actions().size(), 3);
    // Chosen by position: the palettes come in the order of the option menu model, with "Tiefsee"
    // third.
    palettes->menu()->actions()[2]->trigger();
    EXPECT_EQ(toolbar.model->viewState().palette(), AppTheme::TreemapPalette::tiefsee);
    // The choice is also stored in the settings, as text and under the key the view state defines.
    EXPECT_EQ(toolbar.fixture.settings->text(TreemapViewState::kPaletteKey), "Tiefsee");
    // The view state has changed already, but the button's tooltip, title and check marks follow
    // only with the queued refresh.
    toolbar.settle();
    EXPECT_EQ(palettes->toolTip(), QStringLiteral("Farbschema: Tiefsee"));
    EXPECT_EQ(palettes->accessibleDescription(), QStringLiteral("Tiefsee"));
    EXPECT_EQ(palettes->currentTitle(), QStringLiteral("Tiefsee"));
    EXPECT_TRUE(palettes->menu()->actions()[2]->isChecked());
    EXPECT_FALSE(palettes->menu()->actions()[0]->isChecked());

    // Position 3 is the sunburst view, as in the titles of the option menu model.
    views->menu()->actions()[3]->trigger();
    EXPECT_EQ(toolbar.model->viewState().viewMode(), TreemapViewMode::sunburst);
}

// Zooming in needs a selection with somewhere to zoom to, zooming out needs a zoom to leave. At
// the start there is neither, so both buttons are off.
TEST(VisualizationControls, ZoomButtonsFollowSelectionAndZoom) {
    Toolbar toolbar;
    auto* zoomIn = toolbar.controls->zoomInButton();
    auto* zoomOut = toolbar.controls->zoomOutButton();
    EXPECT_FALSE(zoomIn->isEnabled());
    // A disabled button is drawn at 0.4 of its opacity, an enabled one in full.
    EXPECT_EQ(zoomIn->drawnOpacity(), 0.4);
    EXPECT_FALSE(zoomOut->isEnabled());

    // Being selected is not enough: "top" lies directly under the root, so there is no folder
    // below the root to go to, and "free" does not enable the button either.
    for (const char* id : {"top", "free"}) {
        toolbar.model->viewState().setSelectedNodeID(std::string(id));
        toolbar.settle();
        EXPECT_FALSE(zoomIn->isEnabled()) << id;
    }
    toolbar.model->viewState().setSelectedNodeID(std::string("p1"));
    toolbar.settle();
    // Ends the test if the button is still off, since a click on a disabled button does nothing
    // and the checks after it would mislead.
    ASSERT_TRUE(zoomIn->isEnabled());
    EXPECT_EQ(zoomIn->drawnOpacity(), 1.0);
    zoomIn->click();
    // The zoom goes to "a1", not to the selected "p1" itself.
    EXPECT_EQ(toolbar.model->viewState().zoomRootID(), std::optional<std::string>("a1"));
    toolbar.settle();
    ASSERT_TRUE(zoomOut->isEnabled());
    zoomOut->click();
    // Zooming out goes up one step, from "a1" to "a", and not straight back to the start.
    EXPECT_EQ(toolbar.model->viewState().zoomRootID(), std::optional<std::string>("a"));
}

// Moves the settings away from their defaults, resets through the menu entry, then checks two
// groups: what went back and what was left alone.
TEST(VisualizationControls, ResetKeepsKPIsPreviewsAndTypeFilter) {
    Toolbar toolbar(toolbarSnapshot(10));
    auto& m = *toolbar.model;
    m.viewState().setViewMode(TreemapViewMode::icicle);
    m.viewState().setSizeMode(TreemapSizeMode::physical);
    m.viewState().setColorMode(TreemapColorMode::risk);
    m.viewState().setPalette(AppTheme::TreemapPalette::klassisch);
    m.viewState().setRelationMode(TreemapRelationMode::none);
    m.viewState().setLabelMode(TreemapLabelMode::none);
    m.viewState().setFilterMode(TreemapFilterMode::review);
    m.viewState().setShowsFreeSpace(false);
    // This and the next two are the settings the reset has to spare, so they get values that
    // differ from their state at the start.
    m.viewState().setShowsKPIs(false);
    m.viewState().setShowsMediaPreviews(true);
    m.viewState().toggleCategory(FileCategory::audio);
    toolbar.settle();
    open(toolbar.controls->displayMenu());
    // The entry is looked up after open, since the menu has no current entries before that.
    actionNamed(toolbar.controls->displayMenu(), QStringLiteral("Darstellung zurücksetzen"))->trigger();
    EXPECT_EQ(m.viewState().viewMode(), TreemapViewMode::hierarchical);
    EXPECT_EQ(m.viewState().sizeMode(), TreemapSizeMode::logical);
    EXPECT_EQ(m.viewState().colorMode(), TreemapColorMode::category);
    EXPECT_EQ(m.viewState().palette(), AppTheme::TreemapPalette::opsCockpit);
    EXPECT_EQ(m.viewState().relationMode(), TreemapRelationMode::duplicates);
    EXPECT_EQ(m.viewState().labelMode(), TreemapLabelMode::name);
    EXPECT_EQ(m.viewState().filterMode(), TreemapFilterMode::none);
    EXPECT_TRUE(m.viewState().showsFreeSpace());
    // From here to the category check, the values set above must still be in place.
    EXPECT_FALSE(m.viewState().showsKPIs());
    EXPECT_TRUE(m.viewState().showsMediaPreviews());
    EXPECT_EQ(m.viewState().selectedCategories(), std::set<FileCategory>{FileCategory::audio});
    toolbar.settle();
    // The button follows the reset too, once the queued refresh has run.
    EXPECT_EQ(toolbar.controls->viewModeMenu()->currentTitle(), QStringLiteral("Treemap"));
}

// Takes the type filter through a whole round: nothing chosen, three choices, cleared, and then a
// scan with no extension worth listing.
TEST(TypeFilterMenu, FaceMenuAndClear) {
    ScanSnapshot snapshot = toolbarSnapshot(0);
    Toolbar toolbar(snapshot);
    TypeFilterMenu* filter = toolbar.controls->typeFilterMenu();
    EXPECT_EQ(filter->face(), (TypeFilterFace{"Dateitypen", false}));
    open(filter->menu());
    QStringList items = texts(filter->menu());
    EXPECT_FALSE(items.contains(QStringLiteral("Auswahl aufheben")));
    EXPECT_TRUE(items.contains(QStringLiteral("Sonstiges")));
    // The snapshot holds two jpg files, and that count is part of the entry's title.
    EXPECT_TRUE(items.contains(QStringLiteral(".jpg · 2")));
    // The section title appears once, above the scanned extensions.
    EXPECT_EQ(items.filter(QStringLiteral("Endungen im Scan")).size(), 1);

    actionNamed(filter->menu(), QStringLiteral("Fotos"))->trigger();
    // Opened again after a choice, as opening is what fills the menu; entries are looked up anew
    // and not kept from the last opening.
    open(filter->menu());
    actionNamed(filter->menu(), QStringLiteral("Video"))->trigger();
    open(filter->menu());
    actionNamed(filter->menu(), QStringLiteral(".jpg · 2"))->trigger();
    toolbar.settle();
    // Two classes and one extension give 3, the same sum as in the test of the face.
    EXPECT_EQ(filter->face(), (TypeFilterFace{"Dateitypen · 3", true}));
    open(filter->menu());
    EXPECT_TRUE(actionNamed(filter->menu(), QStringLiteral("Fotos"))->isChecked());
    EXPECT_TRUE(actionNamed(filter->menu(), QStringLiteral(".jpg · 2"))->isChecked());
    QAction* clear = actionNamed(filter->menu(), QStringLiteral("Auswahl aufheben"));
    // The clear entry exists only while something is chosen, which is why it was missing at the
    // first opening.
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    // Clearing empties classes and extensions together.
    EXPECT_TRUE(toolbar.model->viewState().selectedCategories().empty());
    EXPECT_TRUE(toolbar.model->viewState().selectedExtensions().empty());
    toolbar.settle();
    EXPECT_FALSE(filter->face().active);

    // Without extensions of 1 to 8 characters there is no scanned section; the ten classes stay.
    ScanSnapshot bare = ScanSnapshot::empty();
    // "README" has no extension at all, and the "verylongext" below has 11 characters, over the
    // limit of 8.
    bare.nodes.push_back(panelNode("f", "root", "README", NodeKind::file));
    bare.nodes.push_back(panelNode("g", "root", "x.verylongext", NodeKind::file));
    toolbar.model->scanSession().setSnapshot(bare);
    // No settle comes before this: opening fills the menu from the snapshot just set.
    open(filter->menu());
    items = texts(filter->menu());
    EXPECT_FALSE(items.contains(QStringLiteral("Endungen im Scan")));
    int toggles = 0;
    // Only classes and extensions can be checked. With no extensions listed, the number of
    // checkable entries is the number of classes.
    for (QAction* action : filter->menu()->actions()) toggles += action->isCheckable() ? 1 : 0;
    EXPECT_EQ(toggles, 10);
}

// One popover goes through typing, adding, repeated and blank input, removing chips and closing.
// The steps build on one another, so the selection and the text carry over from one to the next.
TEST(TypeFilterPopover, ReturnAddsOnlyAndTheInputSurvivesClosing) {
    Toolbar toolbar;
    TypeFilterMenu* filter = toolbar.controls->typeFilterMenu();
    filter->openPopover();
    TypeFilterPopover* popover = filter->popover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->width(), 420);
    // Strip and clear button are left out while no extension is chosen.
    EXPECT_FALSE(popover->chipStrip()->isVisible());
    EXPECT_FALSE(popover->clearButton()->isVisible());
    QLineEdit* field = popover->field();
    // An empty field offers nothing to add.
    EXPECT_FALSE(popover->addButton()->isEnabled());

    field->setFocus();
    // Covers the rules for splitting in one go: semicolons, commas and blanks separate, empty
    // parts drop out, a leading dot goes and capitals become small. "a.b" has a dot inside and is
    // not taken.
    QTest::keyClicks(field, QStringLiteral(".JPG;png,,  gif  a.b"));
    EXPECT_TRUE(popover->addButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(toolbar.model->viewState().selectedExtensions(), (std::set<std::string>{"gif", "jpg", "png"}));
    // The field is emptied once something has been added.
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(popover->isVisible()) << "Return in the field does not press Fertig";
    ASSERT_EQ(popover->chips().size(), 3u);
    // Chips are sorted and not in the order typed: gif, jpg, png.
    EXPECT_EQ(popover->chips()[0]->extension(), "gif");
    EXPECT_EQ(popover->chips()[0]->toolTip(), plainToolTip(QStringLiteral(".gif aus dem Filter entfernen")));
    EXPECT_TRUE(popover->clearButton()->isVisible());

    // An extension already chosen adds nothing and keeps the text.
    QTest::keyClicks(field, QStringLiteral("JPG"));
    popover->addButton()->click();
    // "JPG" becomes jpg, which is already chosen. Nothing was added, so the text stays for
    // correction.
    EXPECT_EQ(field->text(), QStringLiteral("JPG"));
    // Blank: the button is off, and Return adds nothing.
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(popover->addButton()->isEnabled());
    // Return does not go through the button, so a blank text has to be refused on this way as
    // well.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(toolbar.model->viewState().selectedExtensions().size(), 3u);
    EXPECT_EQ(field->text(), QStringLiteral("   "));

    // Chips remove their extension; the strip goes with the last.
    for (const std::string extension : {"gif", "jpg", "png"}) {
        // The chips are rebuilt after a removal, so the first one is fetched anew in each round;
        // the ASSERT guards the access to it.
        ASSERT_FALSE(popover->chips().empty());
        EXPECT_EQ(popover->chips()[0]->extension(), extension);
        popover->chips()[0]->click();
        toolbar.settle();
    }
    EXPECT_TRUE(toolbar.model->viewState().selectedExtensions().empty());
    // isHidden asks for the widget's own state, so the check does not depend on whether the
    // popover around it is on screen.
    EXPECT_TRUE(popover->chipStrip()->isHidden());
    EXPECT_TRUE(popover->clearButton()->isHidden());

    // Return elsewhere presses Fertig; the text is there again on the next opening.
    field->setText(QStringLiteral("psd"));
    // With the focus on the button, Return is no longer taken by the field.
    popover->doneButton()->setFocus();
    QTest::keyClick(popover->doneButton(), Qt::Key_Return);
    EXPECT_FALSE(popover->isVisible());
    filter->openPopover();
    // Closing hides the popover and does not discard it, so text that was not added is still
    // there.
    EXPECT_EQ(popover->field()->text(), QStringLiteral("psd"));
    // Leaves no popover open when the toolbar is torn down.
    popover->hide();
}

// One text fits and one is far too long; size and badge must come out the same for both.
TEST(VisualOptionLabel, ExactlyWidthBy32WhateverTheText) {
    for (const char* text : {"Typ", "Eine sehr lange Beschriftung, die nie in das Feld passen wird"}) {
        VisualOptionLabel label("paintpalette", text, 132);
        EXPECT_EQ(label.size(), QSize(132, 32)) << text;
        const QImage image = label.grab().toImage();
        // A grabbed image is measured in device pixels, so it is divided by the pixel ratio before
        // it is compared with 132 by 32.
        EXPECT_EQ(image.size() / int(image.devicePixelRatio()), QSize(132, 32));
        // The badge keeps its place: indigo at its centre.
        const QPoint badge(132 - 8 - 9, 16);
        // The badge is 17 wide and ends 8 before the right edge, so its centre is near x = 115; y
        // = 16 is half the height. White is accepted as well, since the drawing on the badge may
        // cover this pixel.
        EXPECT_TRUE(test::near(image.pixelColor(badge * int(image.devicePixelRatio())), AppTheme::indigo()) ||
                    image.pixelColor(badge * int(image.devicePixelRatio())) == QColor(Qt::white))
            << text;
    }
}

// Draws a widget into an image at one pixel per unit, so positions from the layout can be used as
// pixel positions.
QImage render(QWidget& widget, ColorScheme scheme) {
    applyColorScheme(&widget, scheme);
    // Lets the change of colours reach the children before they are drawn; otherwise the image
    // could show the scheme before.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The card's fill is laid over the workspace's background, so that colour has to be there
    // first. Only the children are drawn below, hence the toolbar adds no background of its own.
    image.fill(WorkspaceView::backgroundColor(scheme));
    // As inside the window: without a window background of its own.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares single pixels with the colours computed from the theme. On failure the names of the
// colours are printed, as a bare "false" would say little.
TEST(VisualizationControls, RendersHairlineAndControlsInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Toolbar toolbar;
        // Enables the zoom-in button. Disabled, it would be drawn at 0.4 and its fill would not
        // match the plain control colour.
        toolbar.model->viewState().setSelectedNodeID(std::string("p1"));
        toolbar.settle();
        const QImage image = render(*toolbar.controls, scheme);
        const ToolbarColors colors = toolbarColors(scheme);
        // Expected colours are blended by hand in the order of painting: background, card, then
        // the separator on top.
        const QColor card = test::over(AppTheme::cardColors(scheme).fill, WorkspaceView::backgroundColor(scheme));
        const auto& layout = toolbar.controls->controlsLayout();
        EXPECT_TRUE(
            test::near(image.pixelColor(QPoint(700, int(layout.hairline.top()))), test::over(colors.separator, card)))
            << image.pixelColor(QPoint(700, int(layout.hairline.top()))).name().toStdString() << " "
            << test::over(colors.separator, card).name().toStdString();
        // Three pixels below the hairline lies bare card: the menus of the strip, 22 high, start
        // 12 below its top.
        EXPECT_TRUE(test::near(image.pixelColor(QPoint(700, int(layout.hairline.top()) + 3)), card))
            << image.pixelColor(QPoint(700, int(layout.hairline.top()) + 3)).name().toStdString() << " "
            << card.name().toStdString();
        // Four pixels in from the corner is past the outline and still short of the symbol in the
        // middle.
        const QPoint fill(int(layout.zoomIn.left()) + 4, int(layout.zoomIn.top()) + 4);
        EXPECT_TRUE(test::near(image.pixelColor(fill), colors.controlFill))
            << image.pixelColor(fill).name().toStdString();
        // The middle of the top edge. The separator colour may be blended with the fill or with
        // the card at this pixel, so both results pass.
        const QPoint outline(int(layout.zoomIn.center().x()), int(layout.zoomIn.top()));
        EXPECT_TRUE(test::near(image.pixelColor(outline), test::over(colors.separator, colors.controlFill)) ||
                    test::near(image.pixelColor(outline), test::over(colors.separator, card)))
            << image.pixelColor(outline).name().toStdString();
    }
}

// At 700 the strip gets 700 - 141 = 559, too little for eight menus, so some move to the overflow
// menu while the buttons on the right keep their distances.
TEST(VisualizationControls, ANarrowStripFoldsIntoItsMenuWithoutScrollingAndTrailingButtonsKeepTheirPlace) {
    Toolbar toolbar(toolbarSnapshot(0), 700);
    const auto& layout = toolbar.controls->controlsLayout();
    // QRect::right() is the last pixel inside, hence the + 1 to get the edge itself.
    EXPECT_EQ(toolbar.controls->displayButton()->geometry().right() + 1, 700 - 12);
    EXPECT_EQ(toolbar.controls->zoomOutButton()->geometry().right() + 1 + 8, toolbar.controls->displayButton()->x());
    // Nothing to scroll: the strip holds only what fits, the rest is in the "…" menu.
    EXPECT_LE(layout.stripContent.width(), layout.strip.width());
    // A maximum of 0 means the scroll bar has no range, which confirms in the widget what the
    // layout promises.
    EXPECT_EQ(toolbar.controls->strip()->horizontalScrollBar()->maximum(), 0);
    ASSERT_FALSE(layout.foldedItems.empty());
    EXPECT_TRUE(toolbar.controls->overflowButton()->isVisibleTo(toolbar.controls.get()));
    EXPECT_LT(toolbar.controls->overflowButton()->geometry().right(), toolbar.controls->zoomInButton()->x());
    // Filled by a direct call, so the menu need not be shown to read its entries.
    toolbar.controls->fillOverflowMenu();
    const QList<QAction*> entries = toolbar.controls->overflowMenu()->actions();
    // One entry for each folded menu, in the order of the strip, so the type filter comes last.
    ASSERT_EQ(std::size_t(entries.size()), layout.foldedItems.size());
    // The last menu of the strip, the type filter, folds first; its entry opens its own menu.
    EXPECT_EQ(entries.back()->menu(), toolbar.controls->typeFilterMenu()->menu());
    // isVisibleTo asks whether the widget would show along with the toolbar, which tells a folded
    // menu apart without relying on the window's state.
    EXPECT_FALSE(toolbar.controls->typeFilterMenu()->isVisibleTo(toolbar.controls.get()));
    // Every menu is either in the strip or in the "…" menu.
    int shown = 0;
    // The casts give the different menu classes one common type, without which the braces would
    // not form a list.
    for (const QWidget* menu : {static_cast<QWidget*>(toolbar.controls->viewModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->sizeModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->colorModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->paletteMenu()),
                                static_cast<QWidget*>(toolbar.controls->relationModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->labelModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->filterModeMenu()),
                                static_cast<QWidget*>(toolbar.controls->typeFilterMenu())}) {
        if (menu->isVisibleTo(toolbar.controls.get())) ++shown;
    }
    // The sum must be exactly 8: less means a menu was lost, more that one shows up in both
    // places.
    EXPECT_EQ(shown + int(entries.size()), 8);
}

// Checks the wiring and not the toolbar itself: the standard features have to put this class in
// the slot, and the workspace has to give it its full height.
TEST(VisualizationControls, FillsTheWorkspaceToolbarSlot) {
    WorkspaceFixture fixture;
    WorkspaceView view(fixture.services(), standardWorkspaceFeatures());
    view.resize(1440, 900);
    // qobject_cast gives null for another class as well as for an empty slot, so the next check
    // covers both.
    auto* controls = qobject_cast<VisualizationControls*>(view.toolbarSlot());
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(view.frame().toolbar.height(), VisualizationControlsLayout::kHeight);
}

} // namespace
} // namespace quorvane::app
