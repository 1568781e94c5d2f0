/*
 * Drives an OutlineRenderer with inputs, mouse events, scrolling and resizing, and checks its
 * rows, what it writes to the interaction and the pixels it paints. setInputs hands over a node
 * list with a revision; the first paint that has nodes expands the largest top-level node, and
 * from then on only toggles change which folders are open. The renderer's counts of index builds,
 * frame paints and frame patches tell reused work from new work, which correct pixels alone would
 * not. Mouse positions come from the current row layout and must be asked for again once rows
 * move. A single click acts only after the wait for a second one, so the tests wait for the
 * selection too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "app/design/app_theme.h"
#include "app/features/outline/views/outline_renderer.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"

namespace quorvane::app {
namespace {

using test::RecordingInteraction;

// Logical and allocated bytes are equal, so switching the size mode changes no order and no share.
ScanNode outlineTestNode(std::string id, std::string parent, NodeKind kind, std::int64_t bytes) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.category = kind == NodeKind::file ? FileCategory::documents : FileCategory::other;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// Top level A (10) and B (20); B holds a folder and a file.
RendererInputs outlineTree(std::int64_t revision = 1) {
    RendererInputs in;
    // Every folder's size equals the sum of its children, and the top level adds up to 30. The
    // pixel test relies on B being two thirds of that.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        outlineTestNode("A", "root", NodeKind::directory, 10), outlineTestNode("B", "root", NodeKind::directory, 20),
        outlineTestNode("b-file", "B", NodeKind::file, 5), outlineTestNode("b-dir", "B", NodeKind::directory, 15),
        outlineTestNode("deep", "b-dir", NodeKind::file, 15), outlineTestNode("a-file", "A", NodeKind::file, 10)});
    // The same nodes under another revision count as a new scan to the renderer.
    in.revision = revision;
    return in;
}

// Adds to the mounted renderer what the tests need to speak of rows by node ID instead of by
// position.
struct OutlineMounted : test::MountedRenderer<OutlineRenderer> {
    explicit OutlineMounted(const RendererInputs& inputs, QSize size = {620, 410}, const char* scheme = nullptr,
                            std::optional<std::size_t> limit = std::nullopt)
        : MountedRenderer(inputs, size, scheme, limit) {}

    const OutlineIndex& index() const {
        const OutlineIndex* built = view->index();
        // Until the renderer has built an index the pointer is null. Throwing fails the test at
        // this point instead of reading through it.
        if (!built) throw std::runtime_error("no index");
        return *built;
    }
    // Writes the rows as IDs with one dash per level, so order, nesting and open folders are
    // compared at once.
    std::vector<std::string> rowIDs() const {
        std::vector<std::string> ids;
        for (const auto& row : view->rows().rows()) {
            ids.push_back(std::string(row.depth, '-') + index().node(row.node).id);
        }
        return ids;
    }
    std::size_t rowOf(const std::string& id) const {
        for (std::size_t i = 0; i < view->rows().size(); ++i) {
            if (index().node(view->rows()[i].node).id == id) return i;
        }
        // This records a failure but does not stop the test: the caller goes on with row 0, so
        // follow-up failures may come from here.
        ADD_FAILURE() << "no row " << id;
        return 0;
    }
    // The row is looked up and its layout computed on each call, so the point fits the rows as
    // they are now. A point kept from before a toggle or a scroll may lie on another row.
    QPoint nameOf(const std::string& id) const { return view->rowLayout(rowOf(id)).name.center().toPoint(); }
    QPoint chevronOf(const std::string& id) const { return view->rowLayout(rowOf(id)).chevron.center().toPoint(); }
};

TEST(OutlineRenderer, SeedsTheLargestTopLevelNodeOnceAndAgainInANewRenderer) {
    OutlineMounted m(outlineTree());
    EXPECT_EQ(m.rowIDs(), (std::vector<std::string>{"B", "-b-dir", "-b-file", "A"}));
    // B was opened by the seeding; closing it by hand must outlast all the inputs that follow.
    m.view->toggle("B");
    EXPECT_EQ(m.rowIDs(), (std::vector<std::string>{"B", "A"}));
    // A new revision and another zoom root re-sort, but expand nothing again.
    m.view->setInputs(outlineTree(2));
    RendererInputs zoomed = outlineTree(3);
    // b-dir is now the largest top-level row. It stays closed, since the one seeding of this
    // renderer is used up.
    zoomed.zoomRootID = "B";
    m.view->setInputs(zoomed);
    // Seeding happens in a paint, so the view is painted here to give a second seeding the chance
    // to show.
    m.view->repaint();
    EXPECT_EQ(m.rowIDs(), (std::vector<std::string>{"b-dir", "b-file"}));
    m.view->setInputs(outlineTree(4));
    EXPECT_EQ(m.rowIDs(), (std::vector<std::string>{"B", "A"}));
    // Leaving the mode and coming back builds a new renderer, which seeds again.
    OutlineMounted again(outlineTree(4));
    EXPECT_EQ(again.rowIDs(), (std::vector<std::string>{"B", "-b-dir", "-b-file", "A"}));
}

TEST(OutlineRenderer, OffscreenRenderSeedsBeforeItsFirstPaint) {
    RecordingInteraction interaction;
    // The last argument limits the rows shown, as for a snapshot image.
    OutlineRenderer view(interaction, nullptr, 26);
    view.resize(400, 300);
    view.setInputs(outlineTree(0)); // the first inputs count even at revision 0
    // setInputs alone opens nothing; the seeding waits for the paint.
    EXPECT_FALSE(view.didSeedExpansion());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // render paints a widget that was never shown. The seeding must come before the rows are
    // drawn, or the image would miss B's children.
    view.render(&image);
    EXPECT_TRUE(view.didSeedExpansion());
    EXPECT_EQ(view.rows().size(), 4u);
}

TEST(OutlineRenderer, ShownBeforeItsNodesSeedsWhenTheyArrive) {
    RecordingInteraction interaction;
    OutlineRenderer view(interaction, nullptr, std::nullopt);
    view.resize(400, 300);
    view.show();
    QImage empty(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A paint without nodes finds nothing to expand and must not use up the one seeding, or the
    // tree would stay closed when the nodes arrive.
    view.render(&empty);
    EXPECT_FALSE(view.didSeedExpansion());
    view.setInputs(outlineTree(1));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    EXPECT_TRUE(view.didSeedExpansion());
    EXPECT_EQ(view.rows().size(), 4u);
}

TEST(OutlineRenderer, SnapshotLimitShowsTheFirstRowsWithoutScrollBar) {
    RendererInputs in;
    std::vector<ScanNode> nodes{outlineTestNode("dir", "root", NodeKind::directory, 100)};
    // 99 files and their folder, the only top-level node and so the one the seeding opens, make
    // 100 rows.
    for (int i = 0; i < 99; ++i) nodes.push_back(outlineTestNode("f" + std::to_string(i), "dir", NodeKind::file, 1));
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    in.revision = 1;
    OutlineMounted limited(in, {620, 800}, nullptr, 26);
    // The limit cuts what is shown, not the walk: all 100 rows exist.
    EXPECT_EQ(limited.view->rows().size(), 100u);
    EXPECT_EQ(limited.view->shownRowCount(), 26u);
    EXPECT_EQ(limited.view->scrollBar(), nullptr);
    EXPECT_EQ(limited.view->rowAt(QPointF(100, 1)), 0u); // no 4 pt margin
    // 26 rows of 24 points end at 624. Point 626 lies in the view, which is 800 high, but below
    // the last shown row, although a 27th row exists.
    EXPECT_EQ(limited.view->rowAt(QPointF(100, 26 * 24 + 2)), std::nullopt);
    // A limit of 0 shows no row at all, unlike having no limit.
    OutlineMounted none(in, {620, 800}, nullptr, 0);
    EXPECT_EQ(none.view->shownRowCount(), 0u);
    EXPECT_EQ(none.view->rowAt(QPointF(100, 1)), std::nullopt);

    // The interactive list scrolls over rows × 24 + 8 points; at its end the last row is reachable.
    OutlineMounted scrolling(in, {620, 410});
    QScrollBar* bar = scrolling.view->scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // 2,408 points of content less the 400 visible ones leave 2,008 to scroll; the other 10 of the
    // view's 410 points are not part of the page.
    EXPECT_EQ(bar->maximum(), 100 * 24 + 8 - 400);
    bar->setValue(bar->maximum());
    // Scrolled to 2,008, point 395 is 2,403 in the content. Less the 4 points of margin that is
    // 2,399, the last point of row 99, which ends at 2,400.
    EXPECT_EQ(scrolling.view->rowAt(QPointF(100, 400 - 5)), 99u);
}

TEST(OutlineRenderer, HoverIsWrittenOncePerRowChangeAndClearedOnLeaving) {
    OutlineMounted m(outlineTree());
    m.move(m.nameOf("B"));
    // A few points on, but in the same row: nothing is written.
    m.move(m.nameOf("B") + QPoint(3, 1));
    EXPECT_EQ(m.interaction.hovered, "B");
    EXPECT_EQ(m.interaction.hoverWrites, 1);
    m.move(m.nameOf("A"));
    EXPECT_EQ(m.interaction.hovered, "A");
    EXPECT_EQ(m.interaction.hoverWrites, 2);
    m.move(QPoint(300, 380)); // below the rows
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(QPoint(300, 385));
    // The move to empty space wrote the third change, a cleared hover; the second move there adds
    // none.
    EXPECT_EQ(m.interaction.hoverWrites, 3);
    // Leaving a row clears the hover even when another view named another node since.
    m.move(m.nameOf("A"));
    // Set directly, as another view sharing the interaction would do it.
    m.interaction.hovered = "elsewhere";
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    // A dimmed row still reacts.
    RendererInputs related = outlineTree();
    // Only A is related, so B is drawn dimmed.
    related.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"A"});
    m.view->setInputs(related);
    m.move(m.nameOf("B"));
    EXPECT_EQ(m.interaction.hovered, "B");
}

TEST(OutlineRenderer, ClickTogglesSelectionDoubleClickZoomsChevronToggles) {
    test::ShortDoubleClickInterval interval;
    OutlineMounted m(outlineTree());
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.nameOf("A"));
    EXPECT_EQ(m.interaction.selected, std::nullopt); // waits for a second click
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "A"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.nameOf("b-file"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "b-file"; }));
    // The wait above ended only when the last click took effect, so this one starts a new click
    // instead of completing a double click. On the selected row it clears the selection.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.nameOf("b-file"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.nameOf("b-dir"));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"b-dir"}));
    // Leaves time for a single click left over from the double click to fire; it would select
    // b-dir.
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, std::nullopt);

    // The chevron acts at once, without waiting for a second click. The pause after it shows that
    // the row was not selected as well.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.chevronOf("A"));
    EXPECT_EQ(m.rowIDs(), (std::vector<std::string>{"B", "-b-dir", "-b-file", "A", "-a-file"}));
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, std::nullopt);
    // A leaf's hidden chevron is no button: a click there selects the row.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.chevronOf("a-file"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "a-file"; }));
    // Still the same five rows: the click on the leaf toggled nothing.
    EXPECT_EQ(m.rowIDs().size(), 5u);
}

TEST(OutlineRenderer, ColourChangesReuseTheIndexAndSizeModeRebuildsIt) {
    OutlineMounted m(outlineTree());
    // Counted after mounting, so only builds caused by the changes below show up.
    const std::size_t builds = m.view->indexBuilds();
    RendererInputs recoloured = outlineTree();
    // Colour mode, palette and related nodes affect the drawing only. Revision, zoom root and size
    // mode, the parts of the index's memo key, stay as they were.
    recoloured.colorMode = TreemapColorMode::risk;
    recoloured.palette = AppTheme::TreemapPalette::tiefsee;
    recoloured.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"A"});
    m.view->setInputs(recoloured);
    m.move(m.nameOf("A"));
    m.view->repaint();
    EXPECT_EQ(m.view->indexBuilds(), builds);
    // The size mode is part of the key. All nodes have equal sizes in both modes, so the build
    // count is what shows the change.
    recoloured.sizeMode = TreemapSizeMode::physical;
    m.view->setInputs(recoloured);
    EXPECT_EQ(m.view->indexBuilds(), builds + 1);
    // A repaint with nothing changed copies the frame.
    const std::size_t paints = m.view->framePaints();
    m.view->repaint();
    m.view->repaint();
    // The first repaint may still have to draw the new size mode; the second finds nothing changed
    // and must not paint a frame.
    EXPECT_LE(m.view->framePaints(), paints + 1);
}

// One open folder of 300 files: enough rows to scroll.
RendererInputs outlineLongList() {
    std::vector<ScanNode> nodes{outlineTestNode("folder", "root", NodeKind::directory, 300 * 1000)};
    for (int i = 0; i < 300; ++i) {
        // Sizes fall from 1,300 for f0 to 1,001 for f299. With no ties, the rows stand in the
        // order of the list.
        nodes.push_back(outlineTestNode("f" + std::to_string(i), "folder", NodeKind::file, 1000 + 300 - i));
    }
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    in.revision = 1;
    return in;
}

QImage outlineRendered(OutlineRenderer& view, double ratio) {
    // The image is sized in device pixels: at ratio 2 a view of 620 × 410 needs 1,240 × 820.
    QImage image(QSize(view.width(), view.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. Whatever the view leaves unpainted must be the same in
    // every image, or comparing two of them would mean nothing.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves out the window's background, so places the
    // view does not cover stay transparent.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(OutlineRenderer, ShiftedAndPatchedFramesEqualAFullRepaint) {
    // A step scrolls, moves the pointer or does both, and says whether the last frame can be
    // reused. A jump of 900 points is more than the 400 visible ones, so no row stays in view and
    // the frame is painted anew.
    struct Step {
        const char* what;
        int scrollBy; // points
        bool hoverMoves;
        bool patched; // shifted or patched, not painted anew
    };
    const Step steps[] = {
        {"three rows down", 72, false, true}, {"one row up", -24, false, true},
        {"a few points", 5, false, true},     {"hover only", 0, true, true},
        {"scroll and hover", 48, true, true}, {"a page and more", 900, false, false},
    };
    for (double ratio : {1.0, 2.0}) {
        OutlineMounted m(outlineLongList(), {620, 410}, "dark");
        // Paints the first frame at this ratio, so that the first step has one to shift.
        outlineRendered(*m.view, ratio);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + " at ratio " + std::to_string(ratio));
            const std::size_t paints = m.view->framePaints();
            const std::size_t patches = m.view->framePatches();
            QScrollBar* bar = m.view->scrollBar();
            bar->setValue(bar->value() + step.scrollBy);
            // The point depends on the scroll position. In "hover only" the bar stands at 53, and
            // 53 % 3 = 2 gives y = 168. In "scroll and hover" it stands at 101, which gives 168
            // again, but other rows have moved under that point.
            if (step.hoverMoves) m.move(QPoint(200, 120 + (bar->value() % 3) * 24));
            const QImage patched = outlineRendered(*m.view, ratio);
            // Each step must cost just one paint or one patch; doing both would give the right
            // pixels but save nothing.
            EXPECT_EQ(m.view->framePaints() - paints, step.patched ? 0U : 1U);
            EXPECT_EQ(m.view->framePatches() - patches, step.patched ? 1U : 0U);
            m.view->setInputs(outlineLongList()); // the same inputs: the frame is painted anew
            const QImage full = outlineRendered(*m.view, ratio);
            // The images are compared without tolerance, so a seam or a row off by one device
            // pixel fails.
            EXPECT_TRUE(patched == full) << "the patched frame differs from a full repaint";
        }
    }
}

TEST(OutlineRenderer, PixelsShowCanvasSelectionWashAndBarFill) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        OutlineMounted m(outlineTree(), {620, 410}, scheme);
        // The selection lives in the interaction, not in the inputs. Handing the inputs over again
        // makes the view take it up.
        m.interaction.selected = "A";
        m.view->setInputs(outlineTree());
        const QImage image = m.view->grab().toImage();
        const QColor canvas = OutlineRow::canvasColor(colors);
        // The four rows end near 100 points, so this point shows bare canvas.
        EXPECT_TRUE(test::near(image.pixelColor(300, 300), canvas)) << image.pixelColor(300, 300).name().toStdString();
        // The selected row's wash, in the gap between its name and its size.
        const auto layout = m.view->rowLayout(m.rowOf("A"));
        const QPoint gap((static_cast<int>(layout.name.right()) + static_cast<int>(layout.size.left())) / 2,
                         static_cast<int>(layout.name.center().y()));
        QColor wash = AppTheme::indigo();
        wash.setAlphaF(0.18f);
        // The wash is translucent, so the pixel to expect is its blend over the canvas, not the
        // wash itself.
        EXPECT_TRUE(test::near(image.pixelColor(gap), test::over(wash, canvas)))
            << image.pixelColor(gap).name().toStdString();
        // B holds 20 of 30: the fill ends at 84 × 2/3 = 56 points into the bar.
        const auto bar = m.view->rowLayout(m.rowOf("B")).bar;
        const QColor fill = TreemapColorResolver::color(
            m.index().node(m.view->rows()[0].node), TreemapColorMode::category, AppTheme::TreemapPalette::opsCockpit);
        // Mid-height, right of the percentage, clear of the rounded corners.
        const int y = static_cast<int>(bar.center().y());
        // 54 is 2 points short of the fill's end and 58 is 2 past it, so the two checks enclose
        // the edge at 56.
        EXPECT_TRUE(test::near(image.pixelColor(static_cast<int>(bar.left() + 54), y), fill));
        // The rest of the bar is the fill's own colour at 18 % over the canvas.
        QColor track = fill;
        track.setAlphaF(0.18f);
        EXPECT_TRUE(test::near(image.pixelColor(static_cast<int>(bar.left() + 58), y), test::over(track, canvas)));
        // Past the canvas's rounded corner the window shows through, at either ratio.
        for (double ratio : {1.0, 2.0}) {
            // grab also paints the window's background, which would cover the transparent corner,
            // so this check uses the other way of rendering.
            const QImage rendered = outlineRendered(*m.view, ratio);
            EXPECT_EQ(qAlpha(rendered.pixel(static_cast<int>(10 * ratio), 0)), 0) << "ratio " << ratio;
        }
    }
}

// Records the regions painted on the view and counts the scroll bar's paints.
class OutlinePaintRecorder final : public QObject {
public:
    // Watches both widgets through one event filter. It starts recording at once, so it is created
    // only after the first full paint is over.
    OutlinePaintRecorder(QWidget* view, QWidget* bar) : m_view(view), m_bar(bar) {
        view->installEventFilter(this);
        bar->installEventFilter(this);
    }
    QRegion painted;
    int barPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == m_bar) ++barPaints;
            // The regions of all paints are joined, so it does not matter whether two rows are
            // painted in one event or in two.
            if (watched == m_view) painted += static_cast<QPaintEvent*>(event)->region();
        }
        // False passes the event on: both widgets still paint as usual.
        return false;
    }

private:
    QWidget* m_view;
    QWidget* m_bar;
};

TEST(OutlineRenderer, HoverRepaintsOnlyTheRowsItLeavesAndEnters) {
    OutlineMounted m(outlineLongList(), {620, 410}, "dark");
    // A window's first exposure paints the whole view. It has to be over before recording starts,
    // or it would count as painted by the hover.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.view.get()));
    m.view->repaint();
    const std::size_t paints = m.view->framePaints();
    OutlinePaintRecorder recorder(m.view.get(), m.view->scrollBar());
    m.move(QPoint(200, 100));
    const auto first = m.view->rowAt(QPointF(200, 100));
    // Two rows further down, so one untouched row lies between the two.
    m.move(QPoint(200, 100 + 2 * 24));
    const auto second = m.view->rowAt(QPointF(200, 100 + 2 * 24));
    ASSERT_TRUE(first && second);
    // Updates are painted later, from the event loop. This waits for the first one, and
    // processEvents then handles what is still queued.
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.painted.isEmpty(); }));
    QApplication::processEvents();
    // Rounded outwards to whole points, so a row edge at a fraction does not count as painted
    // beyond the row.
    const QRegion rows = QRegion(m.view->rowRect(*first).toAlignedRect()) + m.view->rowRect(*second).toAlignedRect();
    // The bounding rectangle of both rows also covers the row between them, so it passes only if
    // the paint stayed within one row. Otherwise the second test decides, by taking the rows away
    // from the painted region piece by piece.
    EXPECT_TRUE(rows.contains(recorder.painted.boundingRect()) || recorder.painted.subtracted(rows).isEmpty())
        << "painted beyond the two rows";
    EXPECT_EQ(recorder.barPaints, 0);
    EXPECT_EQ(m.view->framePaints(), paints); // patched, not drawn anew
}

TEST(OutlineRenderer, KeptRowPartsEqualAFreshRenderersAfterEachChange) {
    struct Change {
        const char* what;
        // Changes act on the same view and the same inputs in turn, so each is checked on top of
        // all those before it.
        std::function<void(OutlineMounted&, RendererInputs&)> apply;
    };
    const Change changes[] = {
        {"a wider view", [](OutlineMounted& m, RendererInputs&) { m.view->resize(700, 410); }},
        {"B selected (a bolder name)", [](OutlineMounted& m, RendererInputs&) { m.interaction.selected = "B"; }},
        {"B hovered", [](OutlineMounted& m, RendererInputs&) { m.move(m.nameOf("B")); }},
        {"the selection cleared", [](OutlineMounted& m, RendererInputs&) { m.interaction.selected = std::nullopt; }},
        {"a new scan with other sizes",
         [](OutlineMounted&, RendererInputs& in) {
             in = outlineTree(2);
             // The node list is shared and const, so a copy is edited and put in its place.
             auto nodes = *in.nodes;
             // B must stay the largest: the fresh renderer opens the largest top-level node, and
             // with another one its rows would not match those kept. The new size changes B's size
             // text and the shares of both top-level rows.
             nodes[1].sizes.logicalBytes = nodes[1].sizes.allocatedBytes = 40'000'000'000; // B, still the largest
             in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
         }},
    };
    RendererInputs inputs = outlineTree();
    OutlineMounted kept(inputs, {620, 410}, "light");
    // Fills the kept row parts before the first change, so that there is something to become
    // outdated.
    kept.view->repaint();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(kept, inputs);
        kept.view->setInputs(inputs); // as the host hands a selection or a scan over
        kept.view->repaint();
        OutlineMounted fresh(inputs, kept.view->size(), "light");
        // The fresh view has an interaction of its own, so selection and hover are copied over,
        // and the inputs set again to make the view read them.
        fresh.interaction.selected = kept.interaction.selected;
        fresh.interaction.hovered = kept.interaction.hovered;
        fresh.view->setInputs(inputs);
        // The loop below reads both views by the same row number, so it may run only if the rows
        // agree.
        ASSERT_EQ(fresh.rowIDs(), kept.rowIDs());
        for (std::size_t row = 0; row < kept.view->rows().size(); ++row) {
            const auto a = kept.view->rowLayout(row);
            const auto b = fresh.view->rowLayout(row);
            EXPECT_EQ(a.name, b.name) << "row " << row;
            EXPECT_EQ(a.counts, b.counts) << "row " << row;
            EXPECT_EQ(a.size, b.size) << "row " << row;
            EXPECT_EQ(a.bar, b.bar) << "row " << row;
        }
        // The rectangles show which part of which row is off; the pixels also catch outdated
        // texts, colours and fonts that leave the layout alone.
        EXPECT_TRUE(kept.view->grab().toImage() == fresh.view->grab().toImage())
            << "the kept rows draw otherwise than fresh ones";
    }
}

} // namespace
} // namespace quorvane::app
