/*
 * Tests a two-column flow diagram, folders on one side and file categories on the other, at two
 * levels. Some cases build SankeyModel directly from a node list and check the placed labels as
 * plain data. The others mount the renderer with a recording interaction, send it mouse events or
 * hover states, and read back zooms, pixels and the view's own counters. Those counters separate
 * three costs: walking the nodes, laying out bars and ribbons, and painting a layer. Counter
 * checks compare against a baseline taken after a first paint, so the order of repaint, read and
 * change matters in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/label_fit.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "view_node.h"

namespace quorvane::app {
namespace {

// "a" flows into photos only, "b" into video only: the two ribbons never cross.
RendererInputs sankeyViewInputs() {
    // The sizes add up to 100, so "a" carries 60 % and "b" 40 %. Each folder holds a single file
    // of its own size, which gives it exactly one ribbon.
    RendererInputs in;
    // Each call makes a new vector, so two results hold equal nodes behind different pointers. The
    // build-count test below relies on this: with the revision unchanged, a new pointer alone must
    // not cause a layout.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{test::viewNode("a", "root", NodeKind::directory, 60, FileCategory::other),
                              test::viewNode("a1", "a", NodeKind::file, 60, FileCategory::photos),
                              test::viewNode("b", "root", NodeKind::directory, 40, FileCategory::other),
                              test::viewNode("b1", "b", NodeKind::file, 40, FileCategory::video)});
    in.revision = 1;
    return in;
}

// Adds two lookups to the mounted view that turn model geometry into widget points, so that tests
// aim at a bar or ribbon by id and hold no coordinates of their own.
struct SankeyMounted : test::MountedRenderer<SankeyRenderer> {
    using test::MountedRenderer<SankeyRenderer>::MountedRenderer;

    // The id must exist in the current model, since the looked-up node is dereferenced unchecked.
    // Categories are addressed as "category-" plus their name, folders by their node id.
    QPoint barOf(const std::string& id) { return at(view->model().node(id)->rect.center()); }
    // A point inside the ribbon of the folder, halfway across.
    QPoint ribbonOf(const std::string& folder) {
        // The ribbon's bounding box also covers ground outside the path, so the column at its
        // middle is searched downwards in half steps. A hit needs both y and y + 6 inside the
        // path, and y + 3 is returned: with the edge at 100 the point is about 103, which keeps
        // pixel reads off the blended border.
        for (const auto& ribbon : view->model().ribbons()) {
            if (ribbon.folderID != folder) continue;
            const QRectF box = ribbon.path.boundingRect();
            const double x = box.center().x();
            for (double y = box.top(); y < box.bottom(); y += 0.5) {
                if (ribbon.path.contains(QPointF(x, y)) && ribbon.path.contains(QPointF(x, y + 6))) {
                    return at(QPointF(x, y + 3));
                }
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with the
        // point (0, 0).
        ADD_FAILURE() << "no ribbon of " << folder;
        return {};
    }
};

TEST(SankeyRenderer, HoverClickAndOnlyFolderBarsZoom) {
    // Declared before the view is mounted, so it outlives the view and covers each click below.
    test::ShortDoubleClickInterval interval;
    SankeyMounted m(sankeyViewInputs(), {900, 500});
    m.move(m.barOf("category-video"));
    EXPECT_EQ(m.interaction.hovered, "category-video");
    m.move(m.ribbonOf("a")); // ribbons are not hit
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(m.barOf("a"));
    EXPECT_EQ(m.interaction.hovered, "a");
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    // The selection is polled for because it need not be set yet when mouseClick returns.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.barOf("category-photos"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "category-photos"; }));
    // A second click on the selected bar clears the selection. Having waited for the first one
    // keeps the two clicks separate instead of letting them join into a double click.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.barOf("category-photos"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    // A category bar has no folder to zoom into, so nothing may be recorded. The folder bar that
    // follows must then leave exactly one entry, which also shows that the category added none
    // late.
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.barOf("category-photos"));
    EXPECT_TRUE(m.interaction.zooms.empty());
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.barOf("b"));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"b"}));
}

// A folder's name is someone else's text: its label shows it as one line, a line feed, a direction
// control or an invisible character in it as its mark, and the byte count stays on the second line.
TEST(SankeyRenderer, FolderLabelsShowHostileNamesAsMarkedText) {
    // The four names carry a line feed, a zero-width space, a right-to-left override, and plain
    // Hebrew letters, which are ordinary right-to-left text and not a control character.
    const std::vector<std::string> names = {"evil\nname", "re\u200Bport", "\u202Egpj.exe", "\u05E9\u05DC\u05D5\u05DD"};
    std::vector<ScanNode> nodes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = "f" + std::to_string(i);
        // The sizes run 100, 110, 120, 130, so the byte lines of two folders cannot be mistaken
        // for one another. The file below each folder takes over the same logical size.
        ScanNode folder = test::viewNode(id, "root", NodeKind::directory, 100 + 10 * std::int64_t(i));
        folder.name = names[i];
        nodes.push_back(folder);
        nodes.push_back(test::viewNode(id + "-file", id, NodeKind::file, folder.sizes.logicalBytes));
    }
    const QSizeF size(900, 540);
    // No widget is needed here: the model is built for a canvas size and places its labels from a
    // font and a number locale. The fixed POSIX locale keeps the byte texts independent of the
    // machine running the test.
    const SankeyModel model = SankeyModel::build(nodes, std::nullopt, TreemapSizeMode::logical, size);
    const std::vector<PlacedLabel> labels =
        model.placeLabels(size, fontFor(TypeScale::caption.demiBold()), NumberLocale::posix());
    std::set<std::string> labelled;
    for (const PlacedLabel& label : labels) {
        // A label's owner is an index into the model's nodes. Category bars have labels too and
        // are skipped, as their titles are not names from disk.
        const SankeyModel::FlowNode& node = model.nodes().at(label.owner);
        if (!node.isFolder) continue;
        labelled.insert(node.title);
        const QStringList lines = label.text.split(QLatin1Char('\n'));
        // A raw line feed would show up here: "evil\nname" plus its size would split into three
        // lines. The check is fatal because both lines are indexed next.
        ASSERT_EQ(lines.size(), 2) << label.text.toStdString();
        EXPECT_EQ(lines[0], shownNameText(node.title));
        EXPECT_EQ(lines[1], QString::fromStdString(formatBytes(node.bytes, NumberLocale::posix())));
    }
    // The titles in the model stay raw, and the marks appear in the label text alone. Comparing
    // the whole set also proves that no folder was left without a label.
    EXPECT_EQ(labelled, std::set<std::string>(names.begin(), names.end()));
    EXPECT_TRUE(labels.size() >= names.size());
    // The line feed's name reads whole, as its mark shows.
    const auto evil = std::find_if(labels.begin(), labels.end(), [&](const PlacedLabel& label) {
        return model.nodes().at(label.owner).title == names[0];
    });
    ASSERT_NE(evil, labels.end());
    EXPECT_TRUE(evil->text.startsWith(QStringLiteral("evil[U+000A]name\n"))) << evil->text.toStdString();
}

// Small bars crowd the foot of both columns: each still names its size, on one line where two
// would not fit beside its neighbours, and no two labels overlap.
TEST(SankeyRenderer, EveryBarNamesItsSizeWhereALineFits) {
    // One distinct category for each small folder, so the six small bars on the folder side are
    // matched by six small ones on the category side instead of merging into a larger one.
    const FileCategory kinds[] = {FileCategory::documents, FileCategory::photos,   FileCategory::video,
                                  FileCategory::audio,     FileCategory::archives, FileCategory::developer};
    std::vector<ScanNode> nodes{test::viewNode("Dokumente", "root", NodeKind::directory, 900'000'000),
                                test::viewNode("big1", "Dokumente", NodeKind::file, 900'000'000, FileCategory::system)};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string id = "klein" + std::to_string(i);
        // The small folders run from 2,000,000 to 2,500,000 bytes, 13,500,000 together. Beside the
        // 900,000,000 of the large folder that is about 1.5 % of the total, which is what squeezes
        // their bars.
        const std::int64_t bytes = 2'000'000 + 100'000 * std::int64_t(i);
        nodes.push_back(test::viewNode(id, "root", NodeKind::directory, bytes));
        nodes.push_back(test::viewNode(id + "f", id, NodeKind::file, bytes, kinds[i]));
    }
    const QFont font = fontFor(TypeScale::caption.demiBold());
    for (const QSizeF size : {QSizeF(900, 540), QSizeF(1280, 760)}) {
        SCOPED_TRACE(size.width());
        const SankeyModel model = SankeyModel::build(nodes, std::nullopt, TreemapSizeMode::logical, size);
        const std::vector<PlacedLabel> labels = model.placeLabels(size, font, NumberLocale::posix());
        // Collects the owners whose label contains the formatted size. Testing for containment
        // accepts both forms, the size alone and the title with the size below it.
        std::set<std::size_t> sized;
        for (const PlacedLabel& label : labels) {
            const SankeyModel::FlowNode& node = model.nodes().at(label.owner);
            const QString bytes = QString::fromStdString(formatBytes(node.bytes, NumberLocale::posix()));
            if (label.text.contains(bytes)) sized.insert(label.owner);
        }
        for (std::size_t i = 0; i < model.nodes().size(); ++i) {
            EXPECT_TRUE(sized.contains(i)) << model.nodes()[i].title << " has no size label";
        }
        for (std::size_t a = 0; a < labels.size(); ++a) {
            // Starting b below a compares each pair once: three labels give (1,0), (2,0) and
            // (2,1), and no label is compared with itself.
            for (std::size_t b = 0; b < a; ++b) {
                EXPECT_FALSE(labels[a].box.intersects(labels[b].box))
                    << labels[a].text.toStdString() << " over " << labels[b].text.toStdString();
            }
        }
        // The large bars, with room around them, keep the title over the size.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const PlacedLabel& label) {
            // One line feed in the text means two lines, the title and the size.
            return model.nodes().at(label.owner).id == "Dokumente" && label.text.count(QLatin1Char('\n')) == 1;
        }));
    }
}

TEST(SankeyRenderer, OnlyRevisionZoomSizeModeAndSizeBuildAgain) {
    SankeyMounted m(sankeyViewInputs(), {900, 500});
    // Forces the first layout, so that the baseline read next already includes it.
    m.view->repaint();
    const std::size_t builds = m.view->layoutComputations();
    m.interaction.setHoveredNodeID("a");
    m.interaction.setSelectedNodeID("b");
    m.view->repaint();
    // New inputs with the same revision but another node vector. Together with the changed
    // palette, label mode, colour mode and related ids they must cost no layout.
    RendererInputs changed = sankeyViewInputs();
    changed.palette = AppTheme::TreemapPalette::tiefsee;
    changed.labelMode = TreemapLabelMode::none;
    changed.colorMode = TreemapColorMode::risk;
    changed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"a"});
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), builds);
    for (const auto& change : std::vector<std::function<void(RendererInputs&)>>{
             [](RendererInputs& in) { in.revision = 2; },
             [](RendererInputs& in) { in.sizeMode = TreemapSizeMode::physical; },
             [](RendererInputs& in) { in.zoomRootID = "a"; }}) {
        // The changes pile up on the same inputs: revision 2, then also physical sizes, then also
        // the zoom to "a". Each step differs from the previous one in a single field and so costs
        // one layout, three in all.
        change(changed);
        m.view->setInputs(changed);
        m.view->repaint();
        // "a" holds no folder: its canvas shows the empty note without asking for the model.
        m.view->model();
    }
    EXPECT_EQ(m.view->layoutComputations(), builds + 3);
    // A resize places the flows again; only the node list, the zoom and the size mode walk the nodes.
    const std::size_t walks = m.view->flowComputations();
    // A copy, because the resizes below make the view lay out again and a reference would follow
    // the new state.
    const SankeyModel before = m.view->model();
    // One pixel of width is enough for a new layout, the fourth, while the count of node walks
    // stays where it was.
    m.view->resize(901, 500);
    m.view->model();
    EXPECT_EQ(m.view->layoutComputations(), builds + 4);
    EXPECT_EQ(m.view->flowComputations(), walks);
    m.view->resize(900, 500);
    const SankeyModel& after = m.view->model();
    // Returning to the old width must reproduce the earlier rectangles exactly. The sizes are
    // compared fatally first, since the loop indexes both lists.
    ASSERT_EQ(after.nodes().size(), before.nodes().size());
    for (std::size_t i = 0; i < after.nodes().size(); ++i) {
        EXPECT_EQ(after.nodes()[i].id, before.nodes()[i].id);
        EXPECT_EQ(after.nodes()[i].rect, before.nodes()[i].rect);
    }
    EXPECT_EQ(after.ribbons().size(), before.ribbons().size());
    EXPECT_EQ(m.view->flowComputations(), walks);
}

TEST(SankeyRenderer, PixelsShowRibbonsBrightOrDimmedAndThePaletteAtOnce) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = sankeyViewInputs();
        SankeyMounted m(in, {900, 500}, scheme);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        // The expected pixel is the category colour at the given opacity, blended over the canvas.
        // At 0.52 a channel of 200 over a canvas of 20 gives 200 × 0.52 + 20 × 0.48, about 114.
        // The palette comes from the argument, so the same helper serves after the palette change
        // too.
        const auto ribbon = [&](const RendererInputs& inputs, FileCategory category, double opacity) {
            QColor color = AppTheme::categoryColor(category, inputs.palette);
            color.setAlphaF(static_cast<float>(opacity));
            return test::over(color, canvas);
        };
        // Both points are taken once and reused for each frame below, as hovering and palette
        // changes do not move the ribbons.
        const QPoint a = m.ribbonOf("a");
        const QPoint b = m.ribbonOf("b");
        QImage shot = m.image();
        EXPECT_TRUE(test::near(shot.pixelColor(a), ribbon(in, FileCategory::photos, 0.52)))
            << shot.pixelColor(a).name().toStdString();
        EXPECT_TRUE(test::near(shot.pixelColor(b), ribbon(in, FileCategory::video, 0.52)));
        // A bar in its category's colour.
        const QRectF videoBar = m.view->model().node("category-video")->rect;
        EXPECT_TRUE(test::near(shot.pixelColor(m.at(QPointF(videoBar.left() + 6, videoBar.center().y()))),
                               AppTheme::categoryColor(FileCategory::video, in.palette)));

        // Hovering the video bar keeps its ribbon and dims the other.
        m.interaction.setHoveredNodeID("category-video");
        shot = m.image();
        EXPECT_TRUE(test::near(shot.pixelColor(a), ribbon(in, FileCategory::photos, 0.1)))
            << shot.pixelColor(a).name().toStdString();
        EXPECT_TRUE(test::near(shot.pixelColor(b), ribbon(in, FileCategory::video, 0.52)));
        // Hovering folder "a" keeps its own.
        m.interaction.setHoveredNodeID("a");
        shot = m.image();
        EXPECT_TRUE(test::near(shot.pixelColor(a), ribbon(in, FileCategory::photos, 0.52)));
        EXPECT_TRUE(test::near(shot.pixelColor(b), ribbon(in, FileCategory::video, 0.1)));

        // The hover is cleared first; otherwise ribbon "b" would still be dimmed to 0.1 when the
        // new palette is drawn.
        m.interaction.setHoveredNodeID(std::nullopt);
        in.palette = AppTheme::TreemapPalette::klassisch;
        m.view->setInputs(in);
        shot = m.image();
        EXPECT_TRUE(test::near(shot.pixelColor(a), ribbon(in, FileCategory::photos, 0.52)));
    }
}

TEST(SankeyRenderer, HoverStatesKeepTheirLayersSoAReturningHoverDrawsNoRibbon) {
    SankeyMounted m(sankeyViewInputs(), {900, 500});
    const QImage plain = m.image();
    // Read after the plain frame was drawn, so the two hover states that follow account for
    // exactly two paints.
    const std::size_t paints = m.view->layerPaints();
    m.interaction.setHoveredNodeID("a");
    const QImage hoveredA = m.image();
    m.interaction.setHoveredNodeID("category-video");
    (void)m.image();
    EXPECT_EQ(m.view->layerPaints(), paints + 2);
    // Back to a kept state: its layer is copied, pixel for pixel the frame drawn before.
    m.interaction.setHoveredNodeID("a");
    EXPECT_EQ(m.image(), hoveredA);
    m.interaction.setHoveredNodeID(std::nullopt);
    EXPECT_EQ(m.image(), plain);
    EXPECT_EQ(m.view->layerPaints(), paints + 2);
    // Three hover states are kept: each further one drops the state used longest ago, "a" the last.
    for (const char* id : {"b", "category-photos", "category-video", "a"}) {
        m.interaction.setHoveredNodeID(std::string(id));
        (void)m.image();
    }
    EXPECT_EQ(m.view->layerPaints(), paints + 6);
    // A palette change draws the layers anew without laying out.
    const std::size_t builds = m.view->layoutComputations();
    // The loop ended on "a", so this frame shows the same hover as hoveredA and can differ from it
    // by the palette alone. One paint is added, for the state on show, not one for each kept
    // state.
    RendererInputs changed = sankeyViewInputs();
    changed.palette = AppTheme::TreemapPalette::klassisch;
    m.view->setInputs(changed);
    EXPECT_NE(m.image(), hoveredA);
    EXPECT_EQ(m.view->layerPaints(), paints + 7);
    EXPECT_EQ(m.view->layoutComputations(), builds);
}

} // namespace
} // namespace quorvane::app
