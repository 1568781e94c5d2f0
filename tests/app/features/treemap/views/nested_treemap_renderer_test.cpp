#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QTest>

#include "app/design/app_theme.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

using test::RecordingInteraction;

ScanNode node(std::string id, std::string parent, NodeKind kind, std::int64_t bytes) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.pathHint = "/data/" + id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// A folder with two equal files, next to a file of its own size at the top level.
RendererInputs smallTree() {
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{node("dir", "root", NodeKind::directory, 200), node("a", "dir", NodeKind::file, 100),
                              node("b", "dir", NodeKind::file, 100), node("top", "root", NodeKind::file, 200)});
    in.revision = 1;
    in.colorMode = TreemapColorMode::ontology;
    in.labelMode = TreemapLabelMode::none;
    return in;
}

struct Mounted : test::MountedRenderer<NestedTreemapRenderer> {
    using MountedRenderer::MountedRenderer;

    // The centre of a node's tile in widget coordinates.
    QPoint centreOf(const std::string& id) const {
        for (const auto& tile : view->tiles()) {
            if (tile.id == id) return (tile.rect.center() + view->canvasRect().topLeft()).toPoint();
        }
        ADD_FAILURE() << "no tile " << id;
        return {};
    }
    const TileScene::Tile& tile(const std::string& id) const {
        for (const auto& t : view->tiles()) {
            if (t.id == id) return t;
        }
        throw std::runtime_error("no tile " + id);
    }
    QImage image() const { return view->grab().toImage(); }
};

// Two folders of labelled files beside a large file, the second folder selected: labels, symbols and
// washes for the hover to change.
RendererInputs labelledTree() {
    std::vector<ScanNode> nodes{node("docs", "root", NodeKind::directory, 900),
                                node("media", "root", NodeKind::directory, 700),
                                node("big.iso", "root", NodeKind::file, 800)};
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(node("report-" + std::to_string(i) + ".pdf", "docs", NodeKind::file, 150));
        nodes.push_back(node("clip-" + std::to_string(i) + ".mov", "media", NodeKind::file, 700 / 6 + i));
    }
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    in.revision = 1;
    in.colorMode = TreemapColorMode::category;
    in.labelMode = TreemapLabelMode::nameAndSize;
    return in;
}

// The widget drawn into an image at a device pixel ratio, as a screen of that ratio would take it.
QImage renderAt(QWidget& widget, double ratio) {
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A short double-click interval keeps the click tests quick; restored afterwards.
TEST(NestedTreemapRenderer, HoverMovesFromTileToTileAndLeavingClearsOnlyItsOwn) {
    Mounted m(smallTree());
    m.move(m.centreOf("a"));
    EXPECT_EQ(m.interaction.hovered, "a");
    m.move(m.centreOf("a") + QPoint(1, 1));
    m.move(m.centreOf("b"));
    EXPECT_EQ(m.interaction.hovered, "b");
    EXPECT_EQ(m.interaction.hoverWrites, 2); // no write for a move inside the same tile
    EXPECT_TRUE(m.tile("b").hovered);
    // One scene per hover change: the move inside a tile builds nothing.
    const std::size_t builds = m.view->sceneBuilds();
    m.move(m.centreOf("a"));
    m.move(m.centreOf("a") + QPoint(1, 1));
    EXPECT_EQ(m.view->sceneBuilds(), builds + 1);
    EXPECT_TRUE(m.tile("a").hovered);

    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    // Another view claimed the hover after this one set it: leaving keeps the other's.
    m.move(m.centreOf("top"));
    m.interaction.hovered = "elsewhere";
    m.leave();
    EXPECT_EQ(m.interaction.hovered, "elsewhere");
}

TEST(NestedTreemapRenderer, AGapBetweenChildrenHitsTheirContainer) {
    Mounted m(smallTree());
    const auto& a = m.tile("a").rect;
    const auto& b = m.tile("b").rect;
    const QPointF offset = m.view->canvasRect().topLeft();
    QPointF gap;
    if (a.right() < b.left()) {
        gap = QPointF((a.right() + b.left()) / 2, a.center().y());
    } else {
        gap = QPointF(a.center().x(), (std::min(a.bottom(), b.bottom()) + std::max(a.top(), b.top())) / 2);
    }
    EXPECT_EQ(m.view->nodeIDAt(gap + offset), "dir");
    m.move((gap + offset).toPoint());
    EXPECT_EQ(m.interaction.hovered, "dir");
    EXPECT_EQ(m.view->nodeIDAt(QPointF(3, 100)), std::nullopt); // the left padding
}

TEST(NestedTreemapRenderer, ClickTogglesSelectionAfterTheDoubleClickInterval) {
    test::ShortDoubleClickInterval interval;
    Mounted m(smallTree());
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("a"));
    EXPECT_EQ(m.interaction.selected, std::nullopt); // still waiting for a second click
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "a"; }));
    EXPECT_TRUE(m.tile("a").selected);
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("a"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, QPoint(3, 100)); // empty space hits nothing
    QTest::qWait(250);
    EXPECT_EQ(m.interaction.selected, std::nullopt);
}

TEST(NestedTreemapRenderer, DoubleClickZoomsWithoutToggling) {
    test::ShortDoubleClickInterval interval;
    Mounted m(smallTree());
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("top"));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"top"}));
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, std::nullopt);
    // The next single click still selects.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("top"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "top"; }));
}

TEST(NestedTreemapRenderer, SecondaryClickCallsTheContextMenuHook) {
    Mounted m(smallTree());
    std::vector<std::string> asked;
    QContextMenuEvent ignored(QContextMenuEvent::Mouse, m.centreOf("a"), m.view->mapToGlobal(m.centreOf("a")));
    QApplication::sendEvent(m.view.get(), &ignored); // no hook yet: nothing happens
    m.view->setContextMenuHandler([&](const ScanNode& n, const QPoint&) { asked.push_back(n.id); });
    for (const QPoint at : {m.centreOf("a"), QPoint(3, 100)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m.view->mapToGlobal(at));
        QApplication::sendEvent(m.view.get(), &event);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
}

TEST(NestedTreemapRenderer, OnlyTheKeyedInputsRelayout) {
    RendererInputs in = smallTree();
    Mounted m(in);
    const std::size_t first = m.view->layoutComputations();
    in.colorMode = TreemapColorMode::fileExtension;
    m.view->setInputs(in);
    in.labelMode = TreemapLabelMode::nameAndSize;
    m.view->setInputs(in);
    in.palette = AppTheme::TreemapPalette::tiefsee;
    m.view->setInputs(in);
    in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"a"});
    in.showsMediaPreviews = true;
    m.view->setInputs(in);
    m.move(m.centreOf("b"));
    m.interaction.selected = "a";
    m.view->hoverChanged();
    EXPECT_EQ(m.view->layoutComputations(), first);
    EXPECT_TRUE(m.tile("b").dimmed);
    const auto indexNow = [&]() -> std::shared_ptr<const NodeIndex> {
        const NestedTreemapLayout::Result* layout = m.view->layout();
        return layout ? layout->index : nullptr;
    };
    const auto index = indexNow();
    ASSERT_NE(index, nullptr);
    in.revision = 2;
    m.view->setInputs(in);
    EXPECT_EQ(m.view->layoutComputations(), first + 1);
    in.zoomRootID = "dir";
    m.view->setInputs(in);
    EXPECT_EQ(m.view->layoutComputations(), first + 2);
    EXPECT_EQ(m.view->tiles().size(), 2u);
    // Other layouts of the same nodes keep their index; other nodes get one of their own.
    EXPECT_EQ(indexNow(), index);
    in.nodes = std::make_shared<const std::vector<ScanNode>>(*in.nodes);
    in.revision = 3;
    m.view->setInputs(in);
    EXPECT_EQ(m.view->layoutComputations(), first + 3);
    const auto remade = indexNow();
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade, index);
    EXPECT_TRUE(remade->indexes(*in.nodes));
    EXPECT_EQ(m.view->tiles().size(), 2u);
    // Inputs that carry their list's index (the view model's, shared with the other views) lay out with it.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(*in.nodes);
    in.nodeIndex = std::make_shared<const NodeListIndex>(in.nodes);
    in.revision = 4;
    m.view->setInputs(in);
    EXPECT_EQ(m.view->layoutComputations(), first + 4);
    EXPECT_EQ(indexNow(), nodeIndexOf(in));
    EXPECT_EQ(m.view->tiles().size(), 2u);
}

// The canvas's corners are round: a tile that reaches one is cut by the outline there, and a tile
// along a straight edge is painted up to it (those are clipped by the canvas's rectangle alone).
TEST(NestedTreemapRenderer, TilesAreCutRoundOnlyAtTheCanvasCorners) {
    std::vector<ScanNode> files;
    for (int i = 0; i < 9; ++i) files.push_back(node("f" + std::to_string(i), "root", NodeKind::file, 1000));
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(files));
    in.revision = 1;
    in.labelMode = TreemapLabelMode::none;
    Mounted m(in, {620, 410}, "dark");
    const QRectF canvas = m.view->canvasRect();
    const QColor tileColour = m.image().pixelColor(m.centreOf("f4"));
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderAt(*m.view, ratio);
        const auto at = [&](QPointF p) {
            return image.pixelColor(static_cast<int>(p.x() * ratio), static_cast<int>(p.y() * ratio));
        };
        // Two points in from each corner: inside the corner tile's rectangle, outside the outline.
        const QPointF in2(2.5, 2.5);
        for (const QPointF corner : {canvas.topLeft() + in2, QPointF(canvas.right() - 2.5, canvas.top() + 2.5),
                                     QPointF(canvas.left() + 2.5, canvas.bottom() - 2.5), canvas.bottomRight() - in2}) {
            EXPECT_LT(at(corner).alpha(), 64) << corner.x() << "," << corner.y();
        }
        // Elsewhere along the edges the tiles are painted: the middle of each side and of each tile.
        for (const QPointF edge :
             {QPointF(canvas.center().x(), canvas.top() + 2.5), QPointF(canvas.center().x(), canvas.bottom() - 2.5),
              QPointF(canvas.left() + 2.5, canvas.center().y()), QPointF(canvas.right() - 2.5, canvas.center().y())}) {
            EXPECT_TRUE(near(at(edge), tileColour))
                << edge.x() << "," << edge.y() << " " << at(edge).name().toStdString();
        }
    }
}

TEST(NestedTreemapRenderer, Pixels) {
    RendererInputs empty;
    {
        Mounted m(empty, {300, 200}, "dark");
        EXPECT_TRUE(near(m.image().pixelColor(150, 100), QColor(5, 5, 5)));
        EXPECT_FALSE(near(m.image().pixelColor(2, 100), QColor(5, 5, 5))); // the padding is not canvas
        EXPECT_FALSE(near(m.image().pixelColor(150, 195), QColor(5, 5, 5)));
        EXPECT_TRUE(near(m.image().pixelColor(150, 185), QColor(5, 5, 5)));
    }
    {
        Mounted m(empty, {300, 200}, "light");
        EXPECT_TRUE(near(m.image().pixelColor(150, 100), QColor(Qt::white)));
    }

    RendererInputs in = smallTree();
    in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"dir", "a", "b"});
    Mounted m(in, {620, 410}, "dark");
    const QImage image = m.image();
    const QColor canvas(5, 5, 5);
    const QPointF origin = m.view->canvasRect().topLeft();
    const QRectF dir = m.tile("dir").rect.translated(origin);
    ASSERT_EQ(m.tile("dir").content, TileScene::Content::container);
    // Between the container's edge and its children's area: the folder colour at 0.82 under the
    // related wash.
    QColor folder = AppTheme::treemapBlue();
    folder.setAlphaF(0.82f);
    const QColor container = over(QColor::fromRgbF(1, 1, 1, 0.09f), over(folder, canvas));
    const int y = static_cast<int>(dir.center().y());
    const QColor seen = image.pixelColor(static_cast<int>(dir.left()) + 1, y);
    EXPECT_TRUE(near(seen, container)) << seen.name().toStdString() << " vs " << container.name().toStdString();
    // The border's 1-point line sits on the tile's edge, half over the canvas and half over the fill.
    const QColor edge = image.pixelColor(static_cast<int>(dir.left()), y);
    const QColor underEdge = QColor((canvas.red() + container.red()) / 2, (canvas.green() + container.green()) / 2,
                                    (canvas.blue() + container.blue()) / 2);
    const QColor bordered = over(QColor::fromRgbF(0, 0, 0, 0.55f), underEdge);
    EXPECT_TRUE(near(edge, bordered)) << edge.name().toStdString() << " vs " << bordered.name().toStdString();
    // "top" is not related: drawn at 0.28.
    QColor green = AppTheme::treemapGreen();
    green.setAlphaF(0.28f);
    const QPoint topCentre = m.centreOf("top");
    const QColor dimmed = image.pixelColor(topCentre);
    EXPECT_TRUE(near(dimmed, over(green, canvas))) << dimmed.name().toStdString();
}

TEST(NestedTreemapRenderer, MountsOverARealScan) {
    quorvane::test::TempTree tree;
    quorvane::test::buildMixedTree(tree);
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), quorvane::test::scanOptions(), token);
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(snapshot.nodes);
    in.revision = 1;
    in.labelMode = TreemapLabelMode::nameAndSize;
    in.sizeMode = TreemapSizeMode::physical; // the sparse file's logical size would crowd out the rest
    Mounted m(in, {900, 600});
    ASSERT_FALSE(m.view->tiles().empty());
    std::set<std::string> ids;
    for (const auto& tile : m.view->tiles()) ids.insert(tile.id);
    for (const ScanNode& n : snapshot.nodes) {
        if (n.name == "report.pdf") {
            EXPECT_TRUE(ids.count(n.id)) << "the duplicate file has a tile";
        }
    }
    // Every tile answers hit tests with its own id at its centre.
    for (const auto& tile : m.view->tiles()) {
        if (tile.rect.width() < 4 || tile.rect.height() < 4 || tile.content == TileScene::Content::container) continue;
        EXPECT_EQ(m.view->nodeIDAt(tile.rect.center() + m.view->canvasRect().topLeft()), tile.id);
    }
    in.viewMode = TreemapViewMode::flat;
    m.view->setInputs(in);
    for (const auto& tile : m.view->tiles()) EXPECT_EQ(tile.depth, 0);
    const QImage image = m.image();
    EXPECT_FALSE(image.isNull());
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

TEST(NestedTreemapRenderer, EachTileIsOneAccessibleElement) {
    Mounted m(smallTree());
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(m.view.get());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->childCount(), static_cast<int>(m.view->tiles().size()));
    std::set<std::string> names;
    for (int i = 0; i < map->childCount(); ++i) {
        QAccessibleInterface* child = map->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(map->indexOfChild(child), i);
        names.insert(child->text(QAccessible::Name).toStdString());
    }
    EXPECT_EQ(names, (std::set<std::string>{"dir, 200 B", "a, 100 B", "b, 100 B", "top, 200 B"}));
    const QPoint a = m.view->mapToGlobal(m.centreOf("a"));
    ASSERT_NE(map->childAt(a.x(), a.y()), nullptr);
    EXPECT_EQ(map->childAt(a.x(), a.y())->text(QAccessible::Name), QStringLiteral("a, 100 B"));
}

// With animations on, a zoom moves the tiles that stay (matched by id) and then settles.
TEST(NestedTreemapRenderer, ZoomMovesMatchedTilesWhenAnimationsAreOn) {
    class Animated final : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* data) const override {
            if (hint == QStyle::SH_Widget_Animation_Duration) return 200;
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    };
    RendererInputs in = smallTree();
    Mounted m(in);
    Animated style;
    m.view->setStyle(&style);
    ASSERT_EQ(m.view->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, m.view.get()), 200);
    ASSERT_TRUE(m.view->isVisible());
    const QRectF before = m.tile("a").rect;
    in.zoomRootID = "dir";
    m.view->setInputs(in);
    EXPECT_TRUE(m.view->isAnimating());
    EXPECT_NE(m.tile("a").rect, before);
    EXPECT_TRUE(test::waitUntil([&] { return !m.view->isAnimating(); }));
    m.view->setStyle(nullptr);
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

// A map made after another of the same size went away paints into that one's layer, and shows
// exactly what a map with a layer of its own shows.
TEST(NestedTreemapRenderer, ANewMapOfTheSameSizeTakesTheLastOnesLayer) {
    const qsizetype layerBytes = qsizetype{620} * 410 * 4;
    {
        Mounted earlier(smallTree(), {620, 410}, "dark");
        (void)earlier.image();
    }
    EXPECT_EQ(NestedTreemapRenderer::spareLayerBytes(), layerBytes);
    // Another size makes a layer of its own and leaves the kept one alone.
    Mounted resized(labelledTree(), {600, 400}, "dark");
    (void)resized.image();
    EXPECT_EQ(NestedTreemapRenderer::spareLayerBytes(), layerBytes);
    Mounted next(labelledTree(), {620, 410}, "dark");
    const QImage shown = next.image();
    EXPECT_EQ(NestedTreemapRenderer::spareLayerBytes(), 0);
    // None is kept now: this one paints into a layer of its own, and shows the same.
    Mounted own(labelledTree(), {620, 410}, "dark");
    EXPECT_EQ(own.image(), shown);
}

// The factory builds the widget the visualisation host shows for both treemap modes.
TEST(NestedTreemapRenderer, AHoverRepaintsOnlyTheTilesItChangesInTheCachedFrame) {
    Mounted m(labelledTree(), {620, 410}, "dark");
    (void)m.image();
    const std::size_t paints = m.view->layerPaints();
    const std::size_t builds = m.view->sceneBuilds();
    for (const char* id : {"report-0.pdf", "clip-3.mov", "big.iso", "report-5.pdf"}) m.move(m.centreOf(id));
    (void)m.image();
    m.leave();
    (void)m.image();
    EXPECT_EQ(m.view->sceneBuilds(), builds + 5);
    EXPECT_EQ(m.view->layerPaints(), paints);
    EXPECT_GE(m.view->layerPatches(), 2u);

    // A repaint with nothing changed copies the frame; a new palette, size or scheme paints it anew.
    const std::size_t patches = m.view->layerPatches();
    m.view->repaint();
    EXPECT_EQ(m.view->layerPatches(), patches);
    EXPECT_EQ(m.view->layerPaints(), paints);
    RendererInputs in = labelledTree();
    in.palette = AppTheme::TreemapPalette::tiefsee;
    m.view->setInputs(in);
    (void)m.image();
    EXPECT_EQ(m.view->layerPaints(), paints + 1);
    m.view->resize(600, 400);
    (void)m.image();
    EXPECT_EQ(m.view->layerPaints(), paints + 2);
    m.view->setProperty("quorvaneColorScheme", QStringLiteral("light"));
    (void)m.image();
    EXPECT_EQ(m.view->layerPaints(), paints + 3);
}

// A hover asks the window to repaint only the tiles it changes; anything else repaints the whole view.
TEST(NestedTreemapRenderer, AHoverAsksToRepaintOnlyItsTiles) {
    Mounted m(labelledTree(), {620, 410}, "dark");
    (void)m.image();
    const QPointF origin = m.view->canvasRect().topLeft();
    auto area = [&](const char* id) { return m.tile(id).rect.adjusted(-1, -1, 1, 1).translated(origin); };
    m.move(m.centreOf("report-0.pdf"));
    EXPECT_EQ(m.view->changedArea(), area("report-0.pdf").toAlignedRect());
    m.move(m.centreOf("big.iso"));
    EXPECT_EQ(m.view->changedArea(), area("report-0.pdf").united(area("big.iso")).toAlignedRect());
    m.leave();
    EXPECT_EQ(m.view->changedArea(), area("big.iso").toAlignedRect());
    RendererInputs in = labelledTree();
    in.palette = AppTheme::TreemapPalette::tiefsee;
    m.view->setInputs(in);
    EXPECT_EQ(m.view->changedArea(), m.view->rect());
}

// Borders blended straight into the frame's pixels give the pixels of the engine's own stroke: tiles
// at any offset within a pixel, narrow and wide, on both schemes' borders, at whole and half ratios.
TEST(NestedTreemapRenderer, BordersBlendedIntoTheImageMatchTheStroke) {
    const std::vector<QRectF> rects = {{3.3, 4.7, 120.4, 60.2},   {130.5, 2.25, 80.75, 90.5}, {10.9, 80.1, 33.3, 41.6},
                                       {50.0, 70.0, 150.0, 30.0}, {220.13, 5.81, 2.4, 100.3}, {225.6, 8.2, 60.7, 1.7}};
    const QColor borders[] = {QColor::fromRgbF(0, 0, 0, 0.55f), QColor::fromRgbF(1, 1, 1, 0.9f)};
    for (const double ratio : {1.0, 1.5, 2.0}) {
        for (const QColor& border : borders) {
            std::vector<TileScene::Tile> tiles;
            for (const QRectF& rect : rects) {
                TileScene::Tile tile;
                tile.rect = rect;
                tile.fill = QColor(40, 120, 200, 180);
                tile.border = border;
                tiles.push_back(tile);
            }
            auto frame = [&](bool clipped) {
                QImage image(static_cast<int>(300 * ratio), static_cast<int>(130 * ratio),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(5, 5, 5));
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                // A clip the painter cannot read keeps the engine's stroke.
                if (clipped) painter.setClipRect(QRectF(0, 0, 300, 130));
                TileScenePainter().paint(painter, tiles, nullptr, {}, qRgb(5, 5, 5));
                return image;
            };
            const QImage blended = frame(false);
            const QImage stroked = frame(true);
            EXPECT_LE(test::largestDifference(blended, stroked), 1)
                << "ratio " << ratio << ", border " << qPrintable(border.name(QColor::HexArgb));
        }
    }
}

// The hover patched into the cached frame gives the pixels of a frame painted whole with that hover.
TEST(NestedTreemapRenderer, AHoverOverTheCachedFrameMatchesAWholeRepaint) {
    for (const double ratio : {1.0, 2.0}) {
        for (const char* scheme : {"dark", "light"}) {
            SCOPED_TRACE(std::string(scheme) + " at ratio " + std::to_string(ratio));
            RendererInputs in = labelledTree();
            in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(
                std::set<std::string>{"media", "clip-1.mov", "clip-2.mov"});
            Mounted hovered(in, {620, 410}, scheme);
            hovered.interaction.selected = "report-2.pdf";
            hovered.view->setInputs(in);
            (void)renderAt(*hovered.view, ratio);
            const std::size_t paints = hovered.view->layerPaints();
            // From a leaf to its container's header, to a related leaf, to the free leaf.
            for (const char* id : {"report-1.pdf", "clip-1.mov", "big.iso"}) {
                hovered.move(hovered.centreOf(id));
                (void)renderAt(*hovered.view, ratio);
            }
            const QRectF docs = hovered.tile("docs").rect.translated(hovered.view->canvasRect().topLeft());
            hovered.move(QPoint(static_cast<int>(docs.center().x()), static_cast<int>(docs.top()) + 4));
            ASSERT_EQ(hovered.interaction.hovered, "docs");
            hovered.move(hovered.centreOf("report-2.pdf"));
            const QImage patched = renderAt(*hovered.view, ratio);
            EXPECT_EQ(hovered.view->layerPaints(), paints);

            Mounted whole(in, {620, 410}, scheme);
            whole.interaction.selected = "report-2.pdf";
            whole.interaction.hovered = "report-2.pdf";
            whole.view->setInputs(in);
            const QImage painted = renderAt(*whole.view, ratio);
            ASSERT_EQ(patched.size(), painted.size());
            int differing = 0;
            for (int y = 0; y < painted.height(); ++y) {
                for (int x = 0; x < painted.width(); ++x) differing += patched.pixel(x, y) != painted.pixel(x, y);
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(NestedTreemapRenderer, TheHostBuildsItFromTheFactory) {
    RecordingInteraction interaction;
    StorageTreemap host(RendererRegistry{{RendererKind::hierarchicalMap, makeNestedTreemapRenderer}}, interaction);
    host.resize(700, 500);
    RendererInputs in = smallTree();
    host.setInputs(in);
    host.show();
    QApplication::processEvents();
    auto* view = dynamic_cast<NestedTreemapRenderer*>(host.renderer());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->tiles().size(), 4u);
    in.viewMode = TreemapViewMode::flat;
    host.setInputs(in);
    EXPECT_EQ(host.renderer(), view); // the same kind keeps its renderer
    EXPECT_EQ(view->tiles().size(), 2u);
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

// After a hover's fade, the cached frame shows the hover's end state, as a frame painted whole does.
TEST(NestedTreemapRenderer, AFadeEndsOnTheFrameAWholeRepaintGives) {
    class Animated final : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* data) const override {
            if (hint == QStyle::SH_Widget_Animation_Duration) return 200;
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    };
    Mounted faded(labelledTree(), {620, 410}, "dark");
    Animated style;
    faded.view->setStyle(&style);
    (void)faded.image();
    faded.move(faded.centreOf("report-1.pdf"));
    ASSERT_TRUE(faded.view->isAnimating());
    // A frame early in the fade, then none until it has ended: the next one must not be that frame.
    (void)faded.image();
    faded.view->setUpdatesEnabled(false);
    ASSERT_TRUE(test::waitUntil([&] { return !faded.view->isAnimating(); }));
    faded.view->setUpdatesEnabled(true);
    const QImage settled = faded.image();
    faded.view->setStyle(nullptr);

    Mounted whole(labelledTree(), {620, 410}, "dark");
    whole.interaction.hovered = "report-1.pdf";
    whole.view->setInputs(labelledTree());
    const QImage painted = whole.image();
    ASSERT_EQ(settled.size(), painted.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) differing += settled.pixel(x, y) != painted.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace quorvane::app
