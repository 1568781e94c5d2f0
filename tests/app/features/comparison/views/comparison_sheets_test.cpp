/*
 * Drives the two comparison sheets and the folder diff's detail pane as real widgets. Results are
 * assigned to the session or passed in directly, then mouse events are sent and texts, selections,
 * counters and rendered pixels are read back. DiffSheetFlow ties a folder diff sheet to a live
 * session; its changes reach the sheet through that session, and settle() runs deferred updates
 * before they are checked. The detail tests compare real temporary files on a background worker,
 * so they wait for loading to end before reading an outcome. Colour checks sample single pixels
 * and blend translucent fills over the expected ground first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>

#include "app/app/appearance_controller.h"
#include "app/app/standard_renderers.h"
#include "app/app/standard_sheets.h"
#include "app/core/background_run.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/features/comparison/views/comparison_sheet.h"
#include "app/features/comparison/views/folder_diff_detail.h"
#include "app/features/comparison/views/folder_diff_sheet.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/compare/text_diff.h"
#include "pixel_probe.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using Status = FolderDiffEntry::Status;
using quorvane::app::test::near;
using quorvane::app::test::over;
using quorvane::app::test::waitUntil;
using quorvane::app::test::WorkspaceFixture;

// ---- two-scope comparison

PathComparisonResult comparisonFixture() {
    PathComparisonResult result;
    result.left = ScanSnapshot::preview();
    // Both sides are the same preview snapshot, so apart from the root name only the duplicate
    // group tells them apart.
    result.right = ScanSnapshot::preview();
    result.right.rootName = "Kopie";
    CrossScopeDuplicateGroup group;
    group.id = "cross-1";
    group.logicalBytesPerFile = 10'000'000;
    group.leftPaths = {"/a/film.mov", "/a/b/film.mov"};
    group.rightPaths = {"/b/1", "/b/2", "/b/3"};
    result.exactGroups = {group};
    return result;
}

// Gives null when the map uses another kind of renderer, so callers assert the result before using
// it.
NestedTreemapRenderer* mapRenderer(StorageTreemap* map) {
    return dynamic_cast<NestedTreemapRenderer*>(map->renderer());
}

// Tile rectangles are relative to the canvas, so the canvas offset is added to get a point in the
// widget. Tiles of 30 pixels or less in either direction are passed over, which keeps the point
// well inside its tile. If none is large enough, the failure is recorded and the test goes on with
// the point (0, 0).
QPoint comparisonTileCentre(NestedTreemapRenderer* renderer) {
    for (const auto& tile : renderer->tiles()) {
        if (tile.rect.width() > 30 && tile.rect.height() > 30)
            return (tile.rect.center() + renderer->canvasRect().topLeft()).toPoint();
    }
    ADD_FAILURE() << "no tile";
    return {};
}

void moveOver(QWidget* widget, QPoint at) {
    // The event is sent synchronously and carries no button, so hover state can be read right
    // after the call and the real cursor does not matter.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(ComparisonSheet, EachMapHoversOnItsOwnAndOnlyAResizeLaysOut) {
    WorkspaceFixture fixture;
    // The sheet is not given this model. It is here to show that hovering a map leaves the
    // workspace's own hover state alone.
    auto model = fixture.make();
    ComparisonSheet sheet(comparisonFixture(), standardRenderers(), [] {});
    sheet.show();
    // Showing, processing events and grabbing make the first layout happen now. Otherwise it would
    // be counted after the baselines below were taken and look like a needless one.
    QApplication::processEvents();
    (void)sheet.grab();
    NestedTreemapRenderer* left = mapRenderer(sheet.leftMap());
    NestedTreemapRenderer* right = mapRenderer(sheet.rightMap());
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(sheet.leftMap()->inputs().viewMode, TreemapViewMode::hierarchical);
    EXPECT_EQ(sheet.leftMap()->inputs().sizeMode, TreemapSizeMode::physical);
    EXPECT_EQ(sheet.leftMap()->inputs().palette, AppTheme::TreemapPalette::klassisch);
    EXPECT_EQ(sheet.leftMap()->inputs().revision, 0);
    const std::size_t leftLayouts = left->layoutComputations();
    const std::size_t rightLayouts = right->layoutComputations();
    ASSERT_FALSE(left->tiles().empty());

    // Hovering the left map must neither reach the right one nor cost a layout in either, although
    // the sheet is painted again.
    moveOver(left, comparisonTileCentre(left));
    (void)sheet.grab();
    EXPECT_TRUE(sheet.leftInteraction().hoveredNodeID().has_value());
    EXPECT_FALSE(sheet.rightInteraction().hoveredNodeID().has_value());
    EXPECT_FALSE(model->viewState().hoverModel().hoveredNodeID().has_value());
    EXPECT_EQ(left->layoutComputations(), leftLayouts);
    EXPECT_EQ(right->layoutComputations(), rightLayouts);

    // One change of size must cost exactly one layout per map, even with the events and the
    // repaint that follow.
    sheet.setFixedSize(1000, 720);
    QApplication::processEvents();
    (void)sheet.grab();
    EXPECT_EQ(left->layoutComputations(), leftLayouts + 1);
    EXPECT_EQ(right->layoutComputations(), rightLayouts + 1);
}

TEST(ComparisonSheet, ShowsTheFiguresAndClosesThroughItsControl) {
    int dismissed = 0;
    ComparisonSheet sheet(comparisonFixture(), standardRenderers(), [&] { ++dismissed; });
    EXPECT_EQ(sheet.size(), QSize(1040, 760));
    EXPECT_EQ(sheet.tiles()[0]->shownValue(), QStringLiteral("0 B"));
    // The fixture has one group with five paths, so "1" cannot be a count of paths.
    EXPECT_EQ(sheet.tiles()[3]->shownValue(), QStringLiteral("1"));
    EXPECT_EQ(sheet.closeButton()->accessibleName(), QStringLiteral("Schließen"));
    // The control only calls the callback it was given, which here counts.
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);

    WorkspaceFixture fixture;
    auto model = fixture.make();
    SheetRequest request{SheetContent::comparison, model->sheetContext(), std::nullopt, {}, {}, [] {}};
    // Without a comparison in the session the factory returns null, so its caller has to allow for
    // getting no sheet. The same request succeeds once the session holds one.
    EXPECT_EQ(makeComparisonSheet(request, standardRenderers()), nullptr);
    model->comparisonSession().setComparison(comparisonFixture());
    // The factory returns a raw pointer, so the unique_ptr makes sure the widget is destroyed at
    // the end of the test.
    std::unique_ptr<QWidget> built(makeComparisonSheet(request, standardRenderers()));
    EXPECT_NE(dynamic_cast<ComparisonSheet*>(built.get()), nullptr);
}

TEST(ComparisonSheet, RendersItsGroundAndTilesInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        QWidget host;
        // The scheme is set on the host before the sheet is created as its child. The host also
        // owns the sheet and deletes it.
        applyColorScheme(&host, scheme);
        auto* sheet = new ComparisonSheet(
            comparisonFixture(), standardRenderers(), [] {}, &host);
        host.resize(sheet->size());
        const QImage image = sheet->grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(5, 5), sheetBackground(scheme)));
        // The layout rectangle is in the sheet's coordinates, which are also those of the grabbed
        // image. The sample lies four pixels in from the card's lower right corner.
        const QRect tile = sheet->sheetLayout().tiles[1].toRect();
        EXPECT_TRUE(near(image.pixelColor(tile.right() - 4, tile.bottom() - 4), sheetCardFill(scheme)));
    }
}

// ---- folder diff

FolderDiffEntry diffEntry(Status status, const std::string& path, std::optional<std::int64_t> left = 10,
                          std::optional<std::int64_t> right = 12) {
    // The size of a side that the status rules out is dropped, so an only-right entry has no left
    // size even with the defaults. The default sizes differ, 10 against 12.
    FolderDiffEntry entry;
    entry.id = "diff-" + std::string(toWire(status)) + "-" + path;
    entry.relativePath = path;
    entry.status = status;
    entry.leftBytes = status == Status::onlyRight ? std::nullopt : left;
    entry.rightBytes = status == Status::onlyLeft ? std::nullopt : right;
    return entry;
}

// Stored order matters to the tests below: "b/c.txt" is row 1 of the full list and row 0 once
// only-left entries are filtered.
FolderDiffResult diffFixture(const std::string& left = "/srv/Alt", const std::string& right = "/srv/Neu") {
    FolderDiffResult result;
    result.leftRoot = left;
    result.rightRoot = right;
    result.entries = {diffEntry(Status::modified, "a.txt"), diffEntry(Status::onlyLeft, "b/c.txt"),
                      diffEntry(Status::modified, "b/d.txt"), diffEntry(Status::onlyLeft, "e.txt"),
                      diffEntry(Status::modified, "f/g/h.txt")};
    return result;
}

// A ready outcome for comparers that ignore their paths, so a detail can be shown for files that
// do not exist. A removed line has only a left number and an added one only a right number, and
// the two counts match the lines.
TextDiff::Result fixedLines() {
    TextDiff::Result result;
    result.lines = {TextDiff::Line{0, TextDiff::Line::Kind::unchanged, 1, 1, "gleich"},
                    TextDiff::Line{1, TextDiff::Line::Kind::removed, 2, std::nullopt, "alt"},
                    TextDiff::Line{2, TextDiff::Line::Kind::added, std::nullopt, 2, "neu"},
                    TextDiff::Line{3, TextDiff::Line::Kind::unchanged, 3, 3, ""}};
    result.addedCount = 1;
    result.removedCount = 1;
    return result;
}

std::vector<std::string> chipLabels(const FolderDiffSheet& sheet) {
    std::vector<std::string> out;
    for (FolderDiffChipButton* chip : sheet.chips())
        out.push_back(chip->chip().label + (chip->chip().selected ? " *" : ""));
    return out;
}

// Reads through the list model, so it gives the rows left by the current filter, in row order.
std::vector<std::string> listedPaths(const FolderDiffSheet& sheet) {
    std::vector<std::string> out;
    for (int row = 0; row < sheet.entryModel()->rowCount(); ++row)
        out.push_back(sheet.entryModel()->entry(row).relativePath);
    return out;
}

// Member order matters here. The sheet is declared last and so destroyed first, while the model
// and session that its callbacks and constructor refer to still exist.
struct DiffSheetFlow {
    WorkspaceFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model = fixture.make();
    int dismissed = 0;
    std::unique_ptr<FolderDiffSheet> sheet;

    DiffSheetFlow() {
        // The dismiss callback captures this, so the object must stay where it was built.
        sheet = std::make_unique<FolderDiffSheet>(
            model->comparisonSession(), [m = model.get()] { m->chooseFolderDiffScopes(); }, [this] { ++dismissed; },
            nullptr, [](const std::string&, const std::string&) { return fixedLines(); });
        sheet->resize(1120, 720);
        sheet->show();
        QApplication::processEvents();
    }
    // Delivers posted events before running the event loop, so changes that the sheet defers have
    // taken effect when the test looks.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

TEST(FolderDiffSheet, StatesFollowTheViewModel) {
    DiffSheetFlow flow;
    FolderDiffSheet& sheet = *flow.sheet;
    EXPECT_EQ(sheet.contentPage(), sheet.emptyPage());
    EXPECT_FALSE(sheet.chooseOtherButton()->isVisible());
    EXPECT_EQ(sheet.subtitleText(), QStringLiteral("Vergleicht zwei Ordnerbäume anhand des relativen Pfads"));
    // There is no settle() in this test, so the page and its texts have to follow each session
    // setter synchronously.
    flow.model->comparisonSession().setIsDiffing(true);
    EXPECT_EQ(sheet.contentPage(), sheet.runningPage());
    EXPECT_EQ(sheet.runningText(), QStringLiteral("Vergleich läuft …"));
    flow.model->comparisonSession().setDiffProgressLabel(std::string("Rechter Ordner wird gelesen"));
    EXPECT_EQ(sheet.runningText(), QStringLiteral("Rechter Ordner wird gelesen"));
    EXPECT_FALSE(sheet.chooseOtherButton()->isVisible());
    FolderDiffResult result = diffFixture();
    result.wasTruncated = true;
    result.unreadableFolderCount = 1;
    // The result is assigned while the running flag is still set; the split page is expected once
    // the flag has been cleared too.
    flow.model->comparisonSession().setFolderDiff(result);
    flow.model->comparisonSession().setIsDiffing(false);
    EXPECT_EQ(sheet.contentPage(), sheet.splitPage());
    EXPECT_TRUE(sheet.chooseOtherButton()->isVisible());
    // The note on unreadable folders is appended to the roots in the subtitle, while the
    // truncation notice has a text of its own.
    EXPECT_EQ(sheet.subtitleText(), QStringLiteral("/srv/Alt  \u2194  /srv/Neu  ·  1 Ordner nicht lesbar"));
    EXPECT_EQ(sheet.truncatedText(), QStringLiteral("Sehr viele Unterschiede — die Liste wurde gekürzt."));
    EXPECT_GE(sheet.splitter()->widget(0)->minimumWidth(), 320);
    EXPECT_GE(sheet.splitter()->widget(1)->minimumWidth(), 420);
    // The callback only counts and leaves the sheet open, so both buttons can be tried in turn.
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(flow.dismissed, 2);
}

TEST(FolderDiffSheet, ItsDialogOpensAtTheDesignedSizeOrTheScreen) {
    WorkspaceFixture services;
    auto model = services.make();
    QWidget window;
    // On a screen with room this should give 940 x 676: the width less the 24 margin is 876, which
    // is raised to the least width, while 676 already lies between 600 and 720.
    window.resize(900, 700);
    window.show();
    SheetRouter router(*model, &window);
    registerStandardSheets(router);

    model->comparisonSession().setIsFolderDiffPresented(true);
    // The router must have opened the dialog by the time the setter returns, as no events are
    // processed in between.
    QDialog* dialog = router.currentSheet();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    const QRect room = window.screen()->availableGeometry();
    // The expected size is computed from the actual screen, because the platform that runs the
    // test decides how much room there is.
    const FolderDiffSheetFrame frame = folderDiffSheetFrame(room.size(), window.size());
    EXPECT_EQ(dialog->size(), frame.opening);
    EXPECT_LE(dialog->width(), room.width());
    EXPECT_LE(dialog->height(), room.height());
}

TEST(FolderDiffSheet, ChipsFilterInStoredOrderAndTheSelectionFollowsItsID) {
    DiffSheetFlow flow;
    FolderDiffSheet& sheet = *flow.sheet;
    flow.model->comparisonSession().setFolderDiff(diffFixture());
    EXPECT_EQ(chipLabels(sheet), (std::vector<std::string>{"Alle 5 *", "Abweichend 3", "Nur links 2"}));
    EXPECT_EQ(sheet.detail(), nullptr); // the placeholder

    // A click on a row selects its entry.
    const QRect rowRect = sheet.list()->visualRect(sheet.entryModel()->index(1));
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list itself.
    QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, rowRect.center());
    ASSERT_EQ(sheet.selectedEntryID(), "diff-onlyLeft-b/c.txt");
    ASSERT_NE(sheet.detail(), nullptr);
    EXPECT_EQ(sheet.detail()->pathText(), QStringLiteral("b/c.txt"));

    // Pressing a chip reports whether it exists, so a status without entries would stop the test
    // here.
    ASSERT_TRUE(sheet.pressChip(Status::modified));
    flow.settle();
    EXPECT_EQ(listedPaths(sheet), (std::vector<std::string>{"a.txt", "b/d.txt", "f/g/h.txt"}));
    EXPECT_EQ(chipLabels(sheet), (std::vector<std::string>{"Alle 5", "Abweichend 3 *", "Nur links 2"}));
    // The hidden selection stays selected: no row highlighted, its detail still shown.
    EXPECT_EQ(sheet.selectedEntryID(), "diff-onlyLeft-b/c.txt");
    EXPECT_TRUE(sheet.list()->selectionModel()->selectedIndexes().isEmpty());
    ASSERT_NE(sheet.detail(), nullptr);
    EXPECT_EQ(sheet.detail()->pathText(), QStringLiteral("b/c.txt"));

    ASSERT_TRUE(sheet.pressChip(std::nullopt));
    flow.settle();
    EXPECT_EQ(listedPaths(sheet).size(), 5u);
    // The highlight comes back from the remembered id, although its row was gone while the filter
    // was set.
    ASSERT_EQ(sheet.list()->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(sheet.list()->selectionModel()->selectedIndexes().front().row(), 1);

    // A new result keeps the id's entry.
    ASSERT_TRUE(sheet.pressChip(Status::onlyLeft));
    flow.settle();
    FolderDiffResult next = diffFixture();
    // Removing "a.txt" moves the later entries up by one. A selection kept as stored index 1 would
    // now mean "b/d.txt"; kept as an id it still finds "b/c.txt".
    next.entries.erase(next.entries.begin());
    flow.model->comparisonSession().setFolderDiff(next);
    flow.settle();
    EXPECT_EQ(sheet.selectedEntryID(), "diff-onlyLeft-b/c.txt");
    ASSERT_NE(sheet.detail(), nullptr);
    EXPECT_EQ(listedPaths(sheet), (std::vector<std::string>{"b/c.txt", "e.txt"}));
    ASSERT_EQ(sheet.list()->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(sheet.list()->selectionModel()->selectedIndexes().front().row(), 0);

    // A result without that id or that status: the placeholder, an empty list, no chip marked.
    FolderDiffResult modifiedOnly;
    modifiedOnly.leftRoot = "/srv/Alt";
    modifiedOnly.rightRoot = "/srv/Neu";
    modifiedOnly.entries = {diffEntry(Status::modified, "a.txt")};
    flow.model->comparisonSession().setFolderDiff(modifiedOnly);
    flow.settle();
    EXPECT_EQ(sheet.detail(), nullptr);
    // The only-left filter is still in force, so the one modified entry is not listed and even the
    // chip for all entries stays unmarked.
    EXPECT_EQ(sheet.entryModel()->rowCount(), 0);
    EXPECT_EQ(chipLabels(sheet), (std::vector<std::string>{"Alle 1", "Abweichend 1"}));

    // Reopening starts with no selection and "Alle".
    FolderDiffSheet again(
        flow.model->comparisonSession(), [m = flow.model.get()] { m->chooseFolderDiffScopes(); }, [] {});
    // Selection and filter belong to the sheet and not to the session, so a second sheet on the
    // same session starts fresh.
    EXPECT_EQ(again.selectedEntryID(), std::nullopt);
    EXPECT_EQ(again.statusFilter(), std::nullopt);
    EXPECT_EQ(chipLabels(again), (std::vector<std::string>{"Alle 1 *", "Abweichend 1"}));
}

TEST(FolderDiffSheet, TheListBuildsNoWidgetPerRowAndRebuildsOnlyForANewResult) {
    // Builds a sheet with the given number of entries and returns the count of all widgets below
    // it, nested ones included.
    const auto widgetsWith = [](std::size_t entries) {
        DiffSheetFlow flow;
        FolderDiffResult result;
        result.leftRoot = "/l";
        result.rightRoot = "/r";
        for (std::size_t i = 0; i < entries; ++i)
            result.entries.push_back(diffEntry(Status::modified, "f" + std::to_string(i)));
        flow.model->comparisonSession().setFolderDiff(std::move(result));
        flow.settle();
        EXPECT_EQ(flow.sheet->entryModel()->rowCount(), int(entries));
        // With uniform sizes the view can take one row's height for all of them instead of
        // measuring 100,000 rows.
        EXPECT_TRUE(flow.sheet->list()->uniformItemSizes());
        // Only a newly assigned result resets the model.
        int resets = 0;
        QObject::connect(flow.sheet->entryModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        // Session changes other than a new result must leave the list alone, since a reset would
        // discard its selection and scroll position.
        flow.model->comparisonSession().setDiffProgressLabel(std::nullopt);
        flow.model->comparisonSession().setIsDiffing(false);
        EXPECT_EQ(resets, 0);
        return flow.sheet->findChildren<QWidget*>().size();
    };
    // Equal totals for 100,000 and 10 entries show that rows are painted and do not add widgets.
    EXPECT_EQ(widgetsWith(100'000), widgetsWith(10));
}

TEST(FolderDiffSheet, RendersGroundChipsAndSelectedRowInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        WorkspaceFixture fixture;
        auto model = fixture.make();
        model->comparisonSession().setFolderDiff(diffFixture());
        QWidget host;
        applyColorScheme(&host, scheme);
        auto* sheet = new FolderDiffSheet(
            model->comparisonSession(), [] {}, [] {}, &host,
            [](const std::string&, const std::string&) { return fixedLines(); });
        host.resize(1120, 720);
        sheet->resize(1120, 720);
        // Selects row 0, the row whose highlight is sampled below.
        ASSERT_TRUE(sheet->selectEntry("diff-modified-a.txt"));
        QApplication::processEvents();
        const QImage image = sheet->grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(3, 3), sheetBackground(scheme)));
        FolderDiffChipButton* all = sheet->chips().front();
        // The point is mapped into the sheet, because the image was grabbed from the sheet. Four
        // pixels in from the left edge it should meet the chip's fill and not its label.
        const QPoint chipPoint = all->mapTo(sheet, QPoint(4, all->height() / 2));
        // The fill may be translucent, so the expected colour is the fill blended over the sheet's
        // ground.
        EXPECT_TRUE(near(image.pixelColor(chipPoint), over(all->fill(), sheetBackground(scheme))));
        const QRect row = sheet->list()->visualRect(sheet->entryModel()->index(0));
        const QPoint rowPoint = sheet->list()->viewport()->mapTo(sheet, QPoint(row.left() + 40, row.top() + 3));
        QColor selected = AppTheme::indigo();
        // The highlight is indigo at 22 percent, blended over the ground in the same way.
        selected.setAlphaF(0.22f);
        EXPECT_TRUE(near(image.pixelColor(rowPoint), over(selected, sheetBackground(scheme))));
    }
}

// ---- detail pane on real files

struct DetailFiles {
    // Must stay the first member: the initialisers of the two folders below call into it, and
    // members are initialised in the order of their declaration.
    quorvane::test::TempTree tree;
    std::string left = tree.mkdir("left");
    std::string right = tree.mkdir("right");
};

TEST(FolderDiffDetail, AnOnlyLeftEntryShowsItsMessageWithoutLoading) {
    DetailFiles files;
    files.tree.write("left/solo.txt", "x");
    FolderDiffDetail detail;
    detail.setEntry(diffEntry(Status::onlyLeft, "solo.txt", 1), files.left, files.right);
    // A one-sided entry has nothing to compare, so its message is there at once and the test need
    // not wait.
    EXPECT_FALSE(detail.isLoadingDiff());
    EXPECT_EQ(detail.diffError(), "Diese Datei existiert nur auf einer Seite.");
    EXPECT_EQ(detail.messageText(), QStringLiteral("Diese Datei existiert nur auf einer Seite."));
    EXPECT_EQ(detail.rightCard()->content().bytes, std::nullopt);
    EXPECT_EQ(detail.rightCard()->content().missing, "nicht vorhanden");
    EXPECT_TRUE(detail.leftCard()->content().bytes.has_value());
    EXPECT_EQ(detail.recommendationText(), QString());
}

TEST(FolderDiffDetail, TwoTextFilesLoadThenShowCountsAndRows) {
    DetailFiles files;
    // One changed line counts as one removed and one added. With the three common lines that makes
    // five rows: "eins", "zwei", "ZWEI", the empty line and "drei".
    files.tree.write("left/t.txt", "eins\nzwei\n\ndrei\n");
    files.tree.write("right/t.txt", "eins\nZWEI\n\ndrei\n");
    FolderDiffDetail detail;
    detail.resize(600, 500);
    detail.show();
    detail.setEntry(diffEntry(Status::modified, "t.txt"), files.left, files.right);
    // The flag is set before setEntry returns; the outcome arrives later from the background.
    EXPECT_TRUE(detail.isLoadingDiff());
    ASSERT_TRUE(waitUntil([&] { return !detail.isLoadingDiff(); }));
    ASSERT_TRUE(detail.textDiff().has_value());
    EXPECT_EQ(detail.summaryText(), QStringLiteral("1 1"));
    FolderDiffLinesView* lines = detail.linesView();
    ASSERT_EQ(lines->document()->blockCount(), 5);
    // An empty line is held as a single space, so its block is not empty.
    EXPECT_EQ(lines->document()->findBlockByNumber(3).text(), QStringLiteral(" ")); // the empty line
    QApplication::processEvents();
    // Drawn over an opaque white ground: the rows' washes are translucent.
    QImage image(lines->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Only DrawChildren is passed, so the view does not paint its own window background over the
    // white.
    lines->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor ground = Qt::white;
    // Stays 30 pixels clear of the scroll bar, at the far right where these short lines have no
    // text.
    const int probeX = lines->width() - lines->verticalScrollBar()->width() - 30;
    for (int i = 0; i < int(detail.textDiff()->lines.size()); ++i) {
        const TextDiff::Line& line = detail.textDiff()->lines[std::size_t(i)];
        const QRect row = lines->rowRect(i);
        ASSERT_FALSE(row.isEmpty());
        // Rows must be equally high, the empty line included.
        EXPECT_EQ(row.height(), lines->rowRect(0).height()) << i;
        QColor expected = ground;
        if (line.kind == TextDiff::Line::Kind::removed) {
            EXPECT_TRUE(line.leftNumber && !line.rightNumber);
            // Ten percent of this red over white leaves green at about 0.923 and blue at about
            // 0.919, so the wash is faint but still differs from an unchanged row.
            expected = over(QColor::fromRgbF(1.0f, 0.231f, 0.188f, 0.10f), ground);
        } else if (line.kind == TextDiff::Line::Kind::added) {
            EXPECT_TRUE(!line.leftNumber && line.rightNumber);
            QColor teal = AppTheme::teal();
            teal.setAlphaF(0.12f);
            expected = over(teal, ground);
        }
        // The row's wash in the gutter's first pixels and far right in the text.
        EXPECT_TRUE(near(image.pixelColor(row.left() + 2, row.top() + 1), expected))
            << i << " " << image.pixelColor(row.left() + 2, row.top() + 1).name().toStdString() << " "
            << expected.name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(probeX, row.center().y()), expected)) << i;
    }
}

TEST(FolderDiffDetail, NoTextAndTooLargeShowTheirMessages) {
    DetailFiles files;
    files.tree.write("left/bild.png", "\x89PNG");
    files.tree.write("right/bild.png", "\x89PNX");
    // One byte over the limit is enough, and it is enough on one side: the right file has a single
    // byte.
    const std::string big(std::size_t(TextDiff::maximumFileBytes) + 1, 'a');
    files.tree.write("left/gross.txt", big);
    files.tree.write("right/gross.txt", "a");
    FolderDiffDetail detail;
    detail.setEntry(diffEntry(Status::modified, "bild.png"), files.left, files.right);
    // The text format is ruled out before any loading starts, unlike the size limit below, which
    // is reported only when the background run ends.
    EXPECT_FALSE(detail.isLoadingDiff());
    EXPECT_EQ(detail.diffError(),
              "Kein Textformat — der Zeilenvergleich entfällt. Größe, Datum und Struktur stehen oben.");
    detail.setEntry(diffEntry(Status::modified, "gross.txt"), files.left, files.right);
    ASSERT_TRUE(waitUntil([&] { return !detail.isLoadingDiff(); }));
    EXPECT_EQ(detail.diffError(), "Die Datei ist für den Zeilenvergleich zu groß.");
    EXPECT_EQ(detail.messageText(), QStringLiteral("Die Datei ist für den Zeilenvergleich zu groß."));
}

TEST(FolderDiffDetail, ALateOutcomeForAnEntryNoLongerShownIsDropped) {
    DetailFiles files;
    files.tree.write("left/a.txt", "a\n");
    files.tree.write("right/a.txt", "b\n");
    // The gate is declared before the detail pane, so it is still there when the pane is
    // destroyed.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> started = false;
    // Holds the worker inside the comparison until the test releases it, which fixes the order of
    // events without relying on sleeps.
    FolderDiffDetail detail(nullptr, [&](const std::string& l, const std::string& r) {
        started = true;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return TextDiff::compare(l, r);
    });
    detail.setEntry(diffEntry(Status::modified, "a.txt"), files.left, files.right);
    EXPECT_TRUE(detail.isLoadingDiff());
    // Waits until the worker is inside the comparer. Switching entries earlier could cancel the
    // run before it started, and then no late outcome would exist to be dropped.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    detail.setEntry(diffEntry(Status::onlyRight, "z.txt", std::nullopt, 3), files.left, files.right);
    // Switching to a one-sided entry ends loading at once, although the old worker is still
    // blocked.
    EXPECT_FALSE(detail.isLoadingDiff());
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the worker cannot miss the change between testing the
        // condition and going to sleep.
        release = true;
    }
    released.notify_all();
    // The old worker has to finish before the posted events are delivered. Otherwise the checks
    // could pass simply because its outcome had not arrived yet.
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_FALSE(detail.isLoadingDiff());
    EXPECT_FALSE(detail.textDiff().has_value());
    EXPECT_EQ(detail.diffError(), "Diese Datei existiert nur auf einer Seite.");
}

TEST(FolderDiffDetail, RecommendationAndVerdictsMarkTheirCards) {
    FolderDiffEntry entry = diffEntry(Status::modified, "x.bin");
    // Only the recommended side's card is marked and tinted, and the reason is appended to the
    // recommendation after a dash.
    entry.recommendation = FolderDiffEntry::Recommendation::keepRight;
    entry.recommendationReason = "Die linke Datei ist strukturell beschädigt.";
    entry.leftIntegrity = FileIntegrityVerdict::damaged;
    entry.rightIntegrity = FileIntegrityVerdict::unknown;
    FolderDiffDetail detail(nullptr, {}, [](const std::string&) { return false; });
    detail.setEntry(entry, "/l", "/r");
    EXPECT_TRUE(detail.rightCard()->content().recommended);
    EXPECT_FALSE(detail.leftCard()->content().recommended);
    // The tint is teal at 12 percent, the same wash that added lines get in the line view.
    QColor teal = AppTheme::teal();
    teal.setAlphaF(0.12f);
    EXPECT_EQ(detail.rightCard()->fill(), teal);
    EXPECT_EQ(detail.recommendationText(),
              QStringLiteral("Empfehlung: rechte Datei behalten — Die linke Datei ist strukturell beschädigt."));
    EXPECT_EQ(detail.leftCard()->content().verdictLabel, "beschädigt");
    EXPECT_EQ(detail.leftCard()->content().verdictColor, AppTheme::amber());
    // An unknown verdict gets no label at all, so the card makes no statement about the file's
    // structure.
    EXPECT_EQ(detail.rightCard()->content().verdictLabel, std::nullopt);

    // The entry keeps its id, so setEntry has to take in changed fields even for an entry that is
    // already shown. An undecided recommendation without a reason leaves the text empty.
    entry.recommendation = FolderDiffEntry::Recommendation::undecided;
    entry.recommendationReason.clear();
    detail.setEntry(entry, "/l", "/r");
    EXPECT_EQ(detail.recommendationText(), QString());
}

} // namespace
} // namespace quorvane::app
