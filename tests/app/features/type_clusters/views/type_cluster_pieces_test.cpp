#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "app/app/standard_features.h"
#include "app/core/shown_text.h"
#include "app/features/outline/views/outline_renderer.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/workspace/hover_insight_card.h"
#include "app/features/workspace/views/hover_insight_card.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "mounted_renderer.h"
#include "panel_fixture.h"
#include "pixel_probe.h"
#include "view_node.h"

// A roll-up with two categories in the type clusters: each of its pieces is hovered as what it is
// (its category's bytes and files), and the hover lights every piece.
namespace quorvane::app {
namespace {

const NumberLocale kPiecesGerman{",", "."};

// "Medien" of a 1,000-byte photo and a roll-up of 9,000 bytes in 6 files: 6,000 of video in 4 files,
// 2,500 of audio in 1, and 500 bytes in 1 file of no known category. A roll-up is known by its kind
// alone, so its identifier here is not spelled as the scan spells one.
ScanNode piecesRollUp() {
    ScanNode rollUp = test::viewNode("medien-rest", "medien", NodeKind::rollUp, 9'000, FileCategory::other);
    rollUp.name = "3 kleinere Elemente";
    rollUp.fileCount = 6;
    rollUp.categorySizes = {{FileCategory::video, 6'000, 6'000, 4}, {FileCategory::audio, 2'500, 2'500, 1}};
    return rollUp;
}

std::vector<ScanNode> piecesNodes() {
    return {test::viewNode("medien", "root", NodeKind::directory, 10'000, FileCategory::other),
            test::viewNode("foto", "medien", NodeKind::file, 1'000, FileCategory::photos), piecesRollUp()};
}

RendererInputs piecesInputs() {
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(piecesNodes());
    in.revision = 1;
    return in;
}

// The roll-up's tile in a category's cluster (none: the unlisted bytes' cluster), in canvas coordinates.
QRectF piecesTile(TypeClusterRenderer& view, std::optional<FileCategory> category) {
    for (const auto& cluster : view.layout().clusters()) {
        if (cluster.unlisted != !category || (category && cluster.category != *category)) continue;
        for (const auto& tile : cluster.tiles) {
            if (view.layout().node(tile).id == "medien-rest") return tile.rect;
        }
    }
    return {};
}

// The press of a double click's second click, then the double click, as the window delivers them.
void piecesDoubleClick(QWidget* view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &twice);
}

TEST(TypeClusterPieces, EachPieceIsHoveredAsItsCategorysBytesAndFiles) {
    test::MountedRenderer<TypeClusterRenderer> mounted(piecesInputs(), {720, 480}, "dark");
    TypeClusterRenderer& view = *mounted.view;
    const ScanNode rollUp = piecesRollUp();
    struct Case {
        std::optional<FileCategory> category;
        NodePart part;
        std::string size, secondary, files;
    };
    const std::vector<Case> cases = {
        {FileCategory::video,
         {"medien-rest", FileCategory::video, 6'000, 4},
         "6,0 KB",
         "Video · insgesamt 9,0 KB",
         "4 Dateien"},
        {FileCategory::audio,
         {"medien-rest", FileCategory::audio, 2'500, 1},
         "2,5 KB",
         "Audio · insgesamt 9,0 KB",
         "1 Datei"},
        {std::nullopt,
         {"medien-rest", std::nullopt, 500, 1},
         "500 B",
         "nicht einzeln erfasst · insgesamt 9,0 KB",
         "1 Datei"},
    };
    int writes = mounted.interaction.hoverWrites;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondary);
        const QRectF tile = piecesTile(view, c.category);
        ASSERT_FALSE(tile.isEmpty());
        mounted.move(mounted.at(tile.center()));
        EXPECT_EQ(mounted.interaction.hovered, "medien-rest");
        // From one piece to the next the hover names the same node again, so the card follows.
        EXPECT_EQ(mounted.interaction.hoverWrites, writes + 1);
        writes = mounted.interaction.hoverWrites;
        EXPECT_EQ(view.hoveredPart(), c.part);

        const HoverCardContent card =
            deriveHoverCard(rollUp, TreemapSizeMode::logical, false, "/home/u", kPiecesGerman, view.hoveredPart());
        EXPECT_EQ(card.displayedBytes, c.part.bytes);
        EXPECT_EQ(card.sizeText, c.size);
        EXPECT_EQ(card.secondarySizeText, c.secondary);
        EXPECT_EQ(card.detailTitle, "nicht einzeln erfasst");
        ASSERT_FALSE(card.detailTexts.empty());
        EXPECT_EQ(card.detailTexts.front(), c.files);
    }
    // Over the photo the hover names a file as a whole: no piece.
    for (const auto& cluster : view.layout().clusters()) {
        if (cluster.category == FileCategory::photos && !cluster.unlisted)
            mounted.move(mounted.at(cluster.tiles.front().rect.center()));
    }
    EXPECT_EQ(mounted.interaction.hovered, "foto");
    EXPECT_EQ(view.hoveredPart(), std::nullopt);
    mounted.leave();
    EXPECT_EQ(view.hoveredPart(), std::nullopt);
}

// The hover repaints every piece of the roll-up, not only the first: the patched frame is the frame
// drawn whole for that hover, and each piece shows lit against the frame without hover. No layout.
TEST(TypeClusterPieces, TheHoverLightsEveryPieceWithoutLayingOut) {
    test::MountedRenderer<TypeClusterRenderer> patched(piecesInputs(), {720, 480}, "dark");
    test::MountedRenderer<TypeClusterRenderer> whole(piecesInputs(), {720, 480}, "dark");
    whole.view->setPatchesHover(false);
    const QImage plain = patched.image();
    const std::size_t layouts = patched.view->layoutComputations();
    const std::vector<QRectF> pieces = {piecesTile(*patched.view, FileCategory::video),
                                        piecesTile(*patched.view, FileCategory::audio),
                                        piecesTile(*patched.view, std::nullopt)};
    // The last piece hovered: the first two lie elsewhere.
    patched.move(patched.at(pieces.back().center()));
    whole.move(whole.at(pieces.back().center()));
    EXPECT_EQ(patched.view->layoutComputations(), layouts);
    const QRect changed = patched.view->changedArea();
    const QImage lit = patched.image();
    EXPECT_LE(test::largestDifference(lit, whole.image()), 2);
    for (const QRectF& piece : pieces) {
        const QRectF shown = piece.translated(patched.view->canvasRect().topLeft());
        EXPECT_TRUE(QRectF(changed).contains(shown)) << shown.x() << "," << shown.y();
        const QPoint centre = shown.center().toPoint();
        EXPECT_FALSE(test::near(lit.pixelColor(centre), plain.pixelColor(centre))) << centre.x() << "," << centre.y();
    }
    EXPECT_EQ(patched.view->layoutComputations(), layouts);
}

// In the window: the card over a piece gives the piece, and double-clicking it says why it does not
// open instead of zooming.
TEST(TypeClusterPieces, TheWindowsCardShowsThePieceAndADoubleClickSaysWhyItDoesNotOpen) {
    test::WorkspaceFixture services;
    WorkspaceView window(services.services(), standardWorkspaceFeatures());
    window.setAnimationsEnabled(false);
    window.resize(1400, 900);
    ScanSnapshot snapshot = test::panelSnapshot();
    snapshot.nodes = piecesNodes();
    window.viewModel().scanSession().setSnapshot(snapshot);
    window.viewModel().viewState().setViewMode(TreemapViewMode::typeCluster);
    window.viewModel().viewState().setSizeMode(TreemapSizeMode::logical);
    window.show();
    QApplication::processEvents();
    TreemapPanel& panel = *window.treemapPanel();
    ASSERT_NE(panel.host(), nullptr);
    auto* view = dynamic_cast<TypeClusterRenderer*>(panel.host()->renderer());
    ASSERT_NE(view, nullptr);
    auto* card = dynamic_cast<HoverInsightCard*>(panel.hoverCard());
    ASSERT_NE(card, nullptr);

    const QRectF audio = piecesTile(*view, FileCategory::audio);
    ASSERT_FALSE(audio.isEmpty());
    const QPointF at = audio.center() + view->canvasRect().topLeft();
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    ASSERT_TRUE(card->content());
    EXPECT_EQ(card->content()->displayedBytes, 2'500);
    EXPECT_EQ(card->content()->detailTitle, "nicht einzeln erfasst");

    QString note;
    QObject::connect(panel.host(), &StorageTreemap::openingRefused, [&note](const QString& text) { note = text; });
    QCursor::setPos(view->mapToGlobal(at).toPoint());
    piecesDoubleClick(view, at);
    const std::string expected = "Diese Elemente wurden nicht einzeln erfasst und lassen sich nicht öffnen.";
    EXPECT_EQ(note.toStdString(), expected);
    EXPECT_EQ(window.viewModel().viewState().zoomRootID(), std::nullopt);
    // The note stays while the pointer rests there: the view's own tooltip, which has none for a tile
    // and would hide it (ignoring the event), does not see the pointer's rest; once the pointer moved
    // on, it does again.
    EXPECT_EQ(QToolTip::text(), plainToolTip(QString::fromStdString(expected)));
    QHelpEvent rest(QEvent::ToolTip, at.toPoint(), view->mapToGlobal(at).toPoint());
    QApplication::sendEvent(view, &rest);
    EXPECT_TRUE(rest.isAccepted());
    QCursor::setPos(view->mapToGlobal(at + QPointF(40, 0)).toPoint());
    QHelpEvent moved(QEvent::ToolTip, (at + QPointF(40, 0)).toPoint(),
                     view->mapToGlobal(at + QPointF(40, 0)).toPoint());
    QApplication::sendEvent(view, &moved);
    EXPECT_FALSE(moved.isAccepted());

    // The outline's rows open through the same path: the roll-up's row says so too, a folder's zooms.
    window.viewModel().viewState().setViewMode(TreemapViewMode::outline);
    QApplication::processEvents();
    auto* outline = dynamic_cast<OutlineRenderer*>(panel.host()->renderer());
    ASSERT_NE(outline, nullptr);
    const auto doubleClickRow = [&](const std::string& id) {
        const OutlineIndex* index = outline->index();
        if (!index) return false;
        for (std::size_t row = 0; row < outline->rows().size(); ++row) {
            if (index->node(outline->rows()[row].node).id != id) continue;
            piecesDoubleClick(outline, outline->rowRect(row).center());
            return true;
        }
        return false;
    };
    note.clear();
    ASSERT_TRUE(doubleClickRow("medien-rest"));
    EXPECT_EQ(note.toStdString(), expected);
    EXPECT_EQ(window.viewModel().viewState().zoomRootID(), std::nullopt);
    note.clear();
    ASSERT_TRUE(doubleClickRow("medien"));
    EXPECT_TRUE(note.isEmpty());
    EXPECT_EQ(window.viewModel().viewState().zoomRootID(), "medien");
}

} // namespace
} // namespace quorvane::app
