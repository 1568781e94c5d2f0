/*
 * Drives the mounted sunburst and icicle widgets with synthetic mouse events and checks what they
 * report and paint. One three-node tree feeds both renderers, and two helpers turn a fraction of
 * the total and a ring or row into the pixel to aim at. The templated checks run the same steps on
 * either renderer. Actions are read back from a recording interaction, needless work from the
 * counters of slice builds and paints, and drawing from images of the view.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "app/app/standard_renderers.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/sunburst_icicle/icicle_geometry.h"
#include "app/features/sunburst_icicle/sunburst_geometry.h"
#include "app/features/sunburst_icicle/views/icicle_renderer.h"
#include "app/features/sunburst_icicle/views/sunburst_renderer.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"

namespace quorvane::app {
namespace {

using test::RecordingInteraction;

ScanNode radialWidgetNode(std::string id, std::string parent, std::int64_t bytes, FileCategory category) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = NodeKind::directory;
    n.category = category;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// Top level A (60) and B (40); A holds a1 (30).
RendererInputs radialTree(std::int64_t revision = 1) {
    // Of 100 bytes A takes fractions 0 to 0.6, B 0.6 to 1, and a1 0 to 0.3, half of A's span. Each
    // call allocates a new node list, so two calls with the same revision give equal content
    // behind different pointers. Label mode none keeps text off the probed pixels.
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        radialWidgetNode("A", "root", 60, FileCategory::photos), radialWidgetNode("B", "root", 40, FileCategory::video),
        radialWidgetNode("a1", "A", 30, FileCategory::audio)});
    in.revision = revision;
    in.palette = AppTheme::TreemapPalette::klassisch;
    in.labelMode = TreemapLabelMode::none;
    return in;
}

template <class Renderer>
struct RadialMounted : test::MountedRenderer<Renderer> {
    explicit RadialMounted(const RendererInputs& inputs, const char* scheme = nullptr)
        : test::MountedRenderer<Renderer>(inputs, QSize(620, 410), scheme) {}
};

// Canvas 600 × 400 at (10, 0): the sunburst's centre at (310, 200).
QPoint sunburstAt(double fraction, int ring) {
    // Aiming at the middle of a ring keeps the rounded pixel away from its neighbours. For
    // fraction 0.3 in ring 0 the radius is 44.64 + 17.67 = 62.31 and the angle -90 + 108 = 18
    // degrees, which gives (369, 219).
    const SunburstGeometry g(QSizeF(600, 400));
    const double radius = g.innerRadius() + g.ringWidth() * (ring + 0.5);
    const double a = SunburstGeometry::screenDegrees(fraction) * std::numbers::pi / 180;
    return QPoint(static_cast<int>(std::lround(310 + radius * std::cos(a))),
                  static_cast<int>(std::lround(200 + radius * std::sin(a))));
}

// Three bands of 400 / 3: A spans x 10 … 370, B 370 … 610, a1 10 … 190 in the second band.
QPoint icicleAt(double fraction, int row) {
    return QPoint(static_cast<int>(10 + 600 * fraction), static_cast<int>(400.0 / 3 * (row + 0.5)));
}

template <class Renderer>
void expectClicksSelectAndZoom(QPoint onA, QPoint onB) {
    test::ShortDoubleClickInterval shortInterval;
    RadialMounted<Renderer> m(radialTree());
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, onA);
    EXPECT_FALSE(m.interaction.selected) << "waits out the double-click interval";
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "A"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, onA);
    ASSERT_TRUE(test::waitUntil([&] { return !m.interaction.selected; })) << "clicking the selected node clears it";

    // The simulated double click begins with an ordinary press and release, so a single click can
    // already be pending when the second one arrives, and it has to be dropped.
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, onB);
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"B"}));
    QTest::qWait(300);
    EXPECT_FALSE(m.interaction.selected) << "a double click selects nothing";
    // Empty space changes nothing.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, QPoint(25, 395));
    // (25, 395) is inside the canvas but empty in both views: far outside the sunburst's outer
    // radius of 186, and in the icicle's third band, which a tree of two levels leaves free.
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, QPoint(25, 395));
    QTest::qWait(300);
    EXPECT_FALSE(m.interaction.selected);
    EXPECT_EQ(m.interaction.zooms.size(), 1u);
    // The zoom was only recorded and the inputs still name the old root, so the build made for the
    // first inputs remains the only one.
    EXPECT_EQ(m.view->sliceBuilds(), 1u);
}

TEST(SunburstRenderer, ClickTogglesSelectionDoubleClickZooms) {
    expectClicksSelectAndZoom<SunburstRenderer>(sunburstAt(0.3, 0), sunburstAt(0.8, 0));
}

TEST(IcicleRenderer, ClickTogglesSelectionDoubleClickZooms) {
    expectClicksSelectAndZoom<IcicleRenderer>(icicleAt(0.3, 0), icicleAt(0.8, 0));
}

TEST(SunburstRenderer, CentreClickZoomsOutEvenAtTheTopLevelAndWhenTooSmallForTheDisc) {
    test::ShortDoubleClickInterval shortInterval;
    RadialMounted<SunburstRenderer> m(radialTree());
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, QPoint(310, 200));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.zoomOuts == 1; }));
    EXPECT_FALSE(m.interaction.selected);
    // A double click there is no zoom-out, nor a zoom in.
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, QPoint(310, 200));
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.zoomOuts, 1);
    EXPECT_TRUE(m.interaction.zooms.empty());
    // 100 × 100: no disc is drawn, the hole still zooms out.
    m.view->resize(120, 110);
    // The canvas is now 100 × 100 with its centre at (60, 50). Its outer radius is 100 / 2 - 14 =
    // 36 and its inner one 8.64, below the 20 a disc needs, yet a click there has to count as the
    // hole.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, QPoint(60, 50));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.zoomOuts == 2; }));
}

TEST(SunburstRenderer, HoverIsWrittenOnChangeOnlyAndNeverReslices) {
    RadialMounted<SunburstRenderer> m(radialTree());
    QTest::mouseMove(m.view.get(), sunburstAt(0.3, 0));
    QTest::mouseMove(m.view.get(), sunburstAt(0.31, 0));
    EXPECT_EQ(m.interaction.hovered, "A");
    EXPECT_EQ(m.interaction.hoverWrites, 1);
    QTest::mouseMove(m.view.get(), sunburstAt(0.1, 1));
    EXPECT_EQ(m.interaction.hovered, "a1");
    // Beyond the fourth ring: nothing, and the hover is cleared.
    QTest::mouseMove(m.view.get(), QPoint(310, 395));
    EXPECT_FALSE(m.interaction.hovered);
    EXPECT_EQ(m.interaction.hoverWrites, 3);
    // Still outside, at radius 198 against 186, with the hover already cleared: clearing it again
    // would be a needless write, so the count stays at three.
    QTest::mouseMove(m.view.get(), QPoint(310, 398));
    EXPECT_EQ(m.interaction.hoverWrites, 3);
    // Leaving clears whatever is hovered, also when another view wrote it.
    m.interaction.hovered = "B";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m.view.get(), &leave);
    EXPECT_FALSE(m.interaction.hovered);

    // Hover, selection, colours and labels repaint from the memo; revision and zoom re-slice.
    m.interaction.selected = "B";
    // A second tree with the same revision: its node list is a new allocation and still no build
    // follows, so the memo goes by the revision and not by the list's address. Changed nodes
    // therefore have to come with a new revision.
    RendererInputs inputs = radialTree();
    inputs.colorMode = TreemapColorMode::size;
    inputs.labelMode = TreemapLabelMode::nameAndSize;
    m.view->setInputs(inputs);
    m.view->repaint();
    EXPECT_EQ(m.view->sliceBuilds(), 1u);
    inputs.zoomRootID = "A";
    m.view->setInputs(inputs);
    EXPECT_EQ(m.view->sliceBuilds(), 2u);
    // Raises the revision and drops the zoom root at once; both changes together cost a single
    // build.
    m.view->setInputs(radialTree(2));
    EXPECT_EQ(m.view->sliceBuilds(), 3u);
}

TEST(RadialRenderers, RegisteredAndEachStartsWithAnEmptyMemo) {
    RecordingInteraction interaction;
    const RendererRegistry registry = standardRenderers();
    ASSERT_TRUE(registry.contains(RendererKind::sunburst));
    ASSERT_TRUE(registry.contains(RendererKind::icicle));
    auto sunburst = registry.at(RendererKind::sunburst)(interaction, nullptr);
    auto* radial = dynamic_cast<SunburstRenderer*>(sunburst.get());
    ASSERT_NE(radial, nullptr);
    radial->setInputs(radialTree());
    EXPECT_EQ(radial->sliceBuilds(), 1u);
    // The sunburst has built its slices by now. Destroying it before the icicle is made shows that
    // nothing memoised passes from one renderer to the next.
    sunburst.reset();
    auto icicle = registry.at(RendererKind::icicle)(interaction, nullptr);
    auto* rows = dynamic_cast<IcicleRenderer*>(icicle.get());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->sliceSet(), nullptr);
    EXPECT_EQ(rows->sliceBuilds(), 0u);
}

template <class Renderer>
void expectPixels(QPoint onA, QPoint background) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const bool dark = std::string(scheme) == "dark";
        const QColor canvas = dark ? QColor::fromRgbF(0.019f, 0.019f, 0.019f) : QColor(Qt::white);
        RadialMounted<Renderer> m(radialTree(), scheme);
        // The expected colour comes from the resolver, so the probe tests the painting and not a
        // fixed colour value. Element 0 is A, and the temporary tree lives until the end of this
        // statement, long enough for the call.
        const QColor a = TreemapColorResolver::color((*radialTree().nodes)[0], TreemapColorMode::category,
                                                     AppTheme::TreemapPalette::klassisch);
        QImage image = m.view->grab().toImage();
        EXPECT_TRUE(test::near(image.pixelColor(background), canvas))
            << image.pixelColor(background).name().toStdString();
        EXPECT_TRUE(test::near(image.pixelColor(onA), a)) << image.pixelColor(onA).name().toStdString();

        // B hovered with a related set that leaves A out: A is dimmed to 0.24.
        RendererInputs related = radialTree();
        related.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"a1"});
        m.interaction.hovered = "B";
        m.view->setInputs(related);
        image = m.view->grab().toImage();
        QColor dimmed = a;
        dimmed.setAlphaF(0.24f);
        EXPECT_TRUE(test::near(image.pixelColor(onA), test::over(dimmed, canvas)))
            << image.pixelColor(onA).name().toStdString();
    }
}

TEST(SunburstRenderer, PixelsShowBackgroundSegmentAndDimming) {
    expectPixels<SunburstRenderer>(sunburstAt(0.3, 0), QPoint(40, 30));
}

TEST(IcicleRenderer, PixelsShowBackgroundBlockAndDimming) {
    expectPixels<IcicleRenderer>(icicleAt(0.3, 0), icicleAt(0.5, 2));
}

// The first pixel whose channels differ by more than 2, as "x,y", or empty.
std::string radialDifference(const QImage& a, const QImage& b) {
    // Images of different size are reported with a word, since the indices of one would not fit
    // the other. Otherwise a channel of 100 against 102 still matches and against 103 does not,
    // which leaves room for rounding in blends.
    if (a.size() != b.size()) return "size";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// The image has the view's logical size times the ratio, 1240 × 820 pixels for ratio 2, while the
// device pixel ratio keeps painting in logical coordinates. The fill is needed because a new image
// is uninitialised, and drawing only children leaves the window background out.
QImage radialFrame(QWidget& view, int ratio) {
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A hover is drawn over the frame kept without it: each hover frame matches a new view's frame
// drawn for that hover, and with the hover gone the plain frame returns.
template <class Renderer>
void expectHoverDrawnOver() {
    for (const bool related : {false, true}) {
        for (const int ratio : {1, 2}) {
            SCOPED_TRACE(std::string(related ? "related" : "plain") + ", ratio " + std::to_string(ratio));
            RendererInputs in = radialTree();
            in.labelMode = TreemapLabelMode::nameAndSize;
            if (related) in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"a1"});
            RadialMounted<Renderer> m(in, "dark");
            const QImage plain = radialFrame(*m.view, ratio);
            // Taken after the plain frame was rendered at this ratio, so the count already
            // includes that paint and must not rise during the hovers.
            const std::size_t paints = m.view->framePaints();
            bool shown = false;
            // What the window shows when it repaints only the area a hover change names.
            QImage onScreen = plain;
            bool inPart = false;
            // The hover moves from node to node without being cleared in between, so a changed
            // area has to cover the traces of the old hover as well as the new one. "nowhere"
            // matches no node of the tree.
            for (const char* hover : {"a1", "B", "A", "nowhere"}) {
                SCOPED_TRACE(hover);
                m.interaction.setHoveredNodeID(std::string(hover));
                const QRect area = m.view->changedArea();
                inPart = inPart || area != m.view->rect();
                if (!area.isEmpty()) {
                    QPainter clear(&onScreen);
                    // Source mode writes the transparent pixels themselves. In the default mode a
                    // transparent fill changes nothing, and the old hover would remain under the
                    // new paint.
                    clear.setCompositionMode(QPainter::CompositionMode_Source);
                    clear.fillRect(area, Qt::transparent);
                    // Only one painter may be active on an image at a time, so this one has to end
                    // before the render below.
                    clear.end();
                    // The region's top left corner lands on the given offset, so passing that same
                    // corner keeps the patch in its place.
                    m.view->render(&onScreen, area.topLeft(), QRegion(area), QWidget::DrawChildren);
                }
                const QImage patched = radialFrame(*m.view, ratio);
                EXPECT_EQ(radialDifference(onScreen, patched), "") << "the repainted area misses a change";
                // Never shown, so no paint on screen at another ratio draws the kept layer again.
                RecordingInteraction freshHover;
                freshHover.hovered = std::string(hover);
                Renderer fresh(freshHover, nullptr);
                fresh.setProperty("quorvaneColorScheme", QStringLiteral("dark"));
                fresh.resize(m.view->size());
                fresh.setInputs(in);
                EXPECT_EQ(radialDifference(patched, radialFrame(fresh, ratio)), "");
                // Without this, the comparisons would also succeed if a hover drew nothing at all.
                shown = shown || !radialDifference(patched, plain).empty();
            }
            m.interaction.setHoveredNodeID(std::nullopt);
            EXPECT_EQ(radialDifference(radialFrame(*m.view, ratio), plain), "");
            EXPECT_EQ(m.view->framePaints(), paints) << "no hover draws the frame whole";
            EXPECT_GT(m.view->hoverPaints(), 0u);
            EXPECT_TRUE(shown);
            EXPECT_TRUE(inPart);
        }
    }
}

TEST(SunburstRenderer, HoverIsDrawnOverTheKeptFrame) { expectHoverDrawnOver<SunburstRenderer>(); }

TEST(IcicleRenderer, HoverIsDrawnOverTheKeptFrame) { expectHoverDrawnOver<IcicleRenderer>(); }

} // namespace
} // namespace quorvane::app
