/*
 * Follows a thumbnail from the provider to the two places that draw it, a treemap tile and the
 * strip of the hover card. The fixture writes a real picture and shares one provider between the
 * drawing code and the test. Both tests go the same way: grab once and find no magenta, wait until
 * the provider has the picture cached, then grab again and find magenta at the same pixel. The
 * tile test also compares work counters to show that the arrival caused no new layout.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "app/features/shared/node_context_menu_model.h"
#include "app/features/treemap/views/hierarchical_map_renderer.h"
#include "app/features/workspace/views/hover_insight_card.h"
#include "app/services/media_thumbnail_provider.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::near;
using test::waitUntil;

// Logical and allocated size are set alike, so the node weighs the same whichever of the two is
// read. The id doubles as the name.
ScanNode thumbOverlayNode(const std::string& id, const std::string& path, NodeKind kind, FileCategory category,
                          std::int64_t bytes) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.pathHint = path;
    n.parentID = "root";
    n.kind = kind;
    n.category = category;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// A scanned folder with one magenta photo beside a larger archive.
class MediaThumbnailOverlay : public ::testing::Test {
protected:
    // Writes the picture before the nodes refer to it. The archive is a node only and has no file
    // on disk. The check on save() is an EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow.
    MediaThumbnailOverlay() {
        QImage picture(800, 600, QImage::Format_RGB32);
        // One solid colour gives the same answer at any point of the picture, however it is scaled
        // or cropped.
        picture.fill(QColor(255, 0, 255));
        photo = tree.path("photo.png");
        EXPECT_TRUE(picture.save(QString::fromStdString(photo), "PNG"));
        provider->setScope(tree.root());
        inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
            thumbOverlayNode("photo.png", photo, NodeKind::file, FileCategory::photos, 400),
            thumbOverlayNode("backup.zip", tree.path("backup.zip"), NodeKind::file, FileCategory::archives, 600)});
        inputs.revision = 1;
        inputs.colorMode = TreemapColorMode::category;
        inputs.labelMode = TreemapLabelMode::none;
        inputs.showsMediaPreviews = true;
    }

    ::quorvane::test::TempTree tree;
    std::string photo;
    // Shared with the renderer or card under test, so that waiting on its cache here observes the
    // same picture they draw.
    std::shared_ptr<MediaThumbnailProvider> provider = std::make_shared<MediaThumbnailProvider>();
    RendererInputs inputs;
};

TEST_F(MediaThumbnailOverlay, AnArrivedThumbnailIsPatchedIntoTheTileWithoutARelayout) {
    const std::string home = currentHomeFolder();
    test::MountedRenderer<HierarchicalMapRenderer> m(
        inputs, {620, 410}, "dark", provider, [home](const ScanNode& node) { return previewablePath(node, home); });
    const auto& tiles = m.view->tiles();
    const auto tile = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.id == "photo.png"; });
    ASSERT_NE(tile, tiles.end());
    ASSERT_TRUE(tile->overlay);
    // The tile must be large enough for the probe, 20 below its top edge and centred across, to
    // land well inside it.
    ASSERT_GE(tile->rect.width(), 72);
    ASSERT_GE(tile->rect.height(), 60);
    // Tile rectangles are relative to the canvas; adding the canvas's top left corner turns them
    // into coordinates of the grabbed view.
    const QPoint probe =
        (QPointF(tile->rect.center().x(), tile->rect.top() + 20) + m.view->canvasRect().topLeft()).toPoint();
    const QColor magenta(255, 0, 255);
    EXPECT_FALSE(near(m.view->grab().toImage().pixelColor(probe), magenta));

    // Read after the first grab, so the work of the initial layout and painting is already counted
    // and any later rise comes from the thumbnail's arrival.
    const std::size_t layouts = m.view->layoutComputations();
    const std::size_t builds = m.view->sceneBuilds();
    const std::size_t paints = m.view->layerPaints();
    ASSERT_TRUE(waitUntil([&] { return provider->cached(photo).has_value(); }));
    const QImage after = m.view->grab().toImage();
    EXPECT_TRUE(near(after.pixelColor(probe), magenta)) << after.pixelColor(probe).name().toStdString();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    EXPECT_EQ(m.view->sceneBuilds(), builds);
    EXPECT_EQ(m.view->layerPaints(), paints); // only the photo's tile was painted again
    // Two grabs and the wait between them led to a single generation of the picture.
    EXPECT_EQ(provider->generationsStarted(), 1u);
}

TEST_F(MediaThumbnailOverlay, TheHoverCardsStripShowsTheArrivedThumbnail) {
    ScanNode node = (*inputs.nodes)[0];
    HoverInsightCard card(provider);
    card.setNode(&node, TreemapSizeMode::physical, true);
    card.resize(card.sizeHint());
    card.show();
    QApplication::processEvents();
    // The middle of the preview strip: half the card's width across, and down by the padding plus
    // half the strip's height.
    const QPoint probe(static_cast<int>(HoverInsightCard::kWidth / 2),
                       static_cast<int>(HoverInsightCard::kPadding + HoverInsightCard::kPreviewHeight / 2));
    const QColor magenta(255, 0, 255);
    EXPECT_FALSE(near(card.grab().toImage().pixelColor(probe), magenta));
    ASSERT_TRUE(waitUntil([&] { return provider->cached(photo).has_value(); }));
    EXPECT_TRUE(near(card.grab().toImage().pixelColor(probe), magenta));

    // Another node's strip starts empty, never with the picture before.
    ScanNode other = node;
    // No file of this name was written, so there is no picture of its own that could fill the
    // strip.
    other.id = other.name = "other.png";
    other.pathHint = tree.path("other.png");
    card.setNode(&other, TreemapSizeMode::physical, true);
    EXPECT_FALSE(near(card.grab().toImage().pixelColor(probe), magenta));
}

} // namespace
} // namespace quorvane::app
