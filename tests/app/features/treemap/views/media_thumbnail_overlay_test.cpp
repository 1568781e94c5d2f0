/*
 * Checks that pictures decoded by a thumbnail provider reach the screen, both in the treemap's
 * tiles and in the strip at the top of the hover card. The fixture writes real files into a
 * temporary folder and describes them as scan nodes. A mounted renderer or a card is then given
 * those nodes and the shared provider. The tests wait until the provider has a picture cached or
 * has recorded a failure, then grab the widget and compare one pixel with the picture's single
 * colour. The provider needs its scope set before a node is shown, as without one the card offers
 * no preview.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "app/features/shared/node_context_menu_model.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/views/hover_insight_card.h"
#include "app/services/media_thumbnail_provider.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::near;
using test::waitUntil;

// The id doubles as the name, so a test can find a tile by its file name. Both byte counts are
// equal, so a tile's share of the map is the same whichever size is measured.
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
    // Failures here use EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. Only the photo is written to disk; the archive exists just as a
    // node. With 400 and 600 bytes the photo weighs 40% of the map.
    MediaThumbnailOverlay() {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor(255, 0, 255));
        photo = tree.path("photo.png");
        EXPECT_TRUE(picture.save(QString::fromStdString(photo), "PNG"));
        provider->setScope(tree.root());
        inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
            thumbOverlayNode("photo.png", photo, NodeKind::file, FileCategory::photos, 400),
            thumbOverlayNode("backup.zip", tree.path("backup.zip"), NodeKind::file, FileCategory::archives, 600)});
        inputs.revision = 1;
        inputs.colorMode = TreemapColorMode::category;
        // Without labels no text can lie over the pixel a test probes.
        inputs.labelMode = TreemapLabelMode::none;
        inputs.showsMediaPreviews = true;
    }

    ::quorvane::test::TempTree tree;
    std::string photo;
    // googletest builds a new fixture for each test, so each starts with an empty cache and a
    // generation count of its own.
    std::shared_ptr<MediaThumbnailProvider> provider = std::make_shared<MediaThumbnailProvider>();
    RendererInputs inputs;
};

TEST_F(MediaThumbnailOverlay, AnArrivedThumbnailIsPatchedIntoTheTileWithoutARelayout) {
    const std::string home = currentHomeFolder();
    test::MountedRenderer<NestedTreemapRenderer> m(
        inputs, {620, 410}, "dark", provider, [home](const ScanNode& node) { return previewablePath(node, home); });
    const auto& tiles = m.view->tiles();
    const auto tile = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.id == "photo.png"; });
    ASSERT_NE(tile, tiles.end());
    ASSERT_TRUE(tile->overlay);
    // The probe below sits 20 under the tile's top edge at half its width, so the tile must be
    // large enough for that point to fall well inside it.
    ASSERT_GE(tile->rect.width(), 72);
    ASSERT_GE(tile->rect.height(), 60);
    // Tile rectangles are relative to the canvas; adding the canvas's top left corner gives widget
    // coordinates, which is what the grabbed image is indexed by.
    const QPoint probe =
        (QPointF(tile->rect.center().x(), tile->rect.top() + 20) + m.view->canvasRect().topLeft()).toPoint();
    const QColor magenta(255, 0, 255);
    // This grab also paints the first whole frame, so it must come before the counters are read.
    EXPECT_FALSE(near(m.view->grab().toImage().pixelColor(probe), magenta));

    // Baselines for the three kinds of costly work. If they are unchanged after the picture shows,
    // it got there without a new layout, scene or full layer paint.
    const std::size_t layouts = m.view->layoutComputations();
    const std::size_t builds = m.view->sceneBuilds();
    const std::size_t paints = m.view->layerPaints();
    ASSERT_TRUE(waitUntil([&] { return provider->cached(photo).has_value(); }));
    const QImage after = m.view->grab().toImage();
    EXPECT_TRUE(near(after.pixelColor(probe), magenta)) << after.pixelColor(probe).name().toStdString();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    EXPECT_EQ(m.view->sceneBuilds(), builds);
    EXPECT_EQ(m.view->layerPaints(), paints); // only the photo's tile was painted again
    // One generation in total: the archive asked for none, and painting the photo's tile again did
    // not start a second.
    EXPECT_EQ(provider->generationsStarted(), 1u);
}

TEST_F(MediaThumbnailOverlay, TheHoverCardsStripShowsTheArrivedThumbnail) {
    ScanNode node = (*inputs.nodes)[0];
    HoverInsightCard card(provider);
    card.setNode(&node, TreemapSizeMode::physical, true);
    // The size hint depends on whether the content has a strip, so the card is sized only after
    // its node is set.
    card.resize(card.sizeHint());
    card.show();
    QApplication::processEvents();
    // The centre of the strip: half the card's width across, and the top padding plus half the
    // strip's height down.
    const QPoint probe(static_cast<int>(HoverInsightCard::kWidth / 2),
                       static_cast<int>(HoverInsightCard::kPadding + HoverInsightCard::kPreviewHeight / 2));
    const QColor magenta(255, 0, 255);
    // The picture may arrive during the first events already; a strip painted before it did is empty
    // (arrivals are taken on this thread, so the cache tells what the grab saw).
    const QImage first = card.grab().toImage();
    if (!provider->cached(photo)) {
        EXPECT_FALSE(near(first.pixelColor(probe), magenta));
    }
    ASSERT_TRUE(waitUntil([&] { return provider->cached(photo).has_value(); }));
    EXPECT_TRUE(near(card.grab().toImage().pixelColor(probe), magenta));

    // Another node's strip starts empty, never with the picture before.
    ScanNode other = node;
    // No file is written under this name, so no picture can arrive for it; magenta at the probe
    // could only be left over from the photo.
    other.id = other.name = "other.png";
    other.pathHint = tree.path("other.png");
    card.setNode(&other, TreemapSizeMode::physical, true);
    EXPECT_FALSE(near(card.grab().toImage().pixelColor(probe), magenta));
}

// Writes the low byte first, as BMP requires: 54 in four bytes becomes 36 00 00 00 in hex. `width`
// must not exceed 4, since a shift by 32 bits or more is undefined.
void bmpAppend(QByteArray& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A bottom-up BMP of `width` × `height` in one colour, written by hand: the Windows 3 header (40
// bytes, 24 bits a pixel, rows padded to four bytes) or the V5 header (124 bytes, 32 bits a pixel
// with bit-field masks, sRGB).
QByteArray bmpBytes(int width, int height, QColor color, bool v5) {
    const int bytesPerPixel = v5 ? 4 : 3;
    // Rounds the row up to a multiple of four bytes: 301 pixels of 3 bytes are 903, stored as 904,
    // while 300 pixels are 900 and need no padding.
    const int row = (width * bytesPerPixel + 3) / 4 * 4;
    const std::uint32_t headerSize = v5 ? 124 : 40;
    // The file header takes 14 bytes, so the pixels start at 54 with the short header and at 138
    // with the V5 one.
    const std::uint32_t pixelOffset = 14 + headerSize;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(row * height);
    QByteArray bmp("BM");
    bmpAppend(bmp, pixelOffset + imageSize, 4);
    bmpAppend(bmp, 0, 4);
    bmpAppend(bmp, pixelOffset, 4);
    bmpAppend(bmp, headerSize, 4);
    bmpAppend(bmp, static_cast<std::uint32_t>(width), 4);
    // A positive height is what declares the rows to be stored bottom-up.
    bmpAppend(bmp, static_cast<std::uint32_t>(height), 4);
    bmpAppend(bmp, 1, 2);
    bmpAppend(bmp, static_cast<std::uint32_t>(bytesPerPixel * 8), 2);
    bmpAppend(bmp, v5 ? 3 : 0, 4); // BI_BITFIELDS or BI_RGB
    bmpAppend(bmp, imageSize, 4);
    bmpAppend(bmp, 2835, 4);
    bmpAppend(bmp, 2835, 4);
    bmpAppend(bmp, 0, 4);
    bmpAppend(bmp, 0, 4);
    if (v5) {
        // Red, green, blue, alpha. Read as little-endian 32-bit values, these masks match the
        // blue, green, red, alpha byte order in which the pixels are written below.
        for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) bmpAppend(bmp, mask, 4);
        bmpAppend(bmp, 0x73524742, 4); // 'sRGB'
        bmp.append(QByteArray(36 + 12, '\0'));
        bmpAppend(bmp, 4, 4); // LCS_GM_IMAGES
        bmp.append(QByteArray(12, '\0'));
    }
    // Everything before the pixels must add up to the offset announced in the header: the V5 part
    // adds 16 + 4 + 48 + 4 + 12 = 84 bytes to the 40 common ones, giving 124.
    EXPECT_EQ(static_cast<std::uint32_t>(bmp.size()), pixelOffset);
    for (int y = 0; y < height; ++y) {
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            line.append(static_cast<char>(color.blue()));
            line.append(static_cast<char>(color.green()));
            line.append(static_cast<char>(color.red()));
            if (v5) line.append(static_cast<char>(0xFF));
        }
        // Fills the row up to its padded length; with four bytes a pixel this adds nothing.
        line.append(QByteArray(row - line.size(), '\0'));
        bmp.append(line);
    }
    return bmp;
}

// BMP and WebP files fall in no media category, yet their pictures are decoded: their tiles ask for
// them and show them, as does the card's strip.
TEST_F(MediaThumbnailOverlay, BmpAndWebpPicturesOfNoMediaCategoryAreShownInTheirTiles) {
    // Each picture has its own colour, so a thumbnail shown in the wrong tile fails too.
    struct Picture {
        std::string name;
        QColor color;
    };
    const std::vector<Picture> pictures = {
        {"alt.bmp", QColor(255, 0, 0)}, {"neu.BMP", QColor(0, 0, 255)}, {"netz.webp", QColor(0, 255, 0)}};
    // The file is closed when the lambda returns, so its bytes are flushed before a decoder opens
    // it.
    const auto write = [&](const std::string& name, const QByteArray& bytes) {
        QFile file(QString::fromStdString(tree.path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    write("alt.bmp", bmpBytes(300, 200, pictures[0].color, false));
    // The upper-case extension also checks that the file type is recognised regardless of case.
    write("neu.BMP", bmpBytes(300, 200, pictures[1].color, true));
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(pictures[2].color);
        QImageWriter writer(QString::fromStdString(tree.path("netz.webp")), "webp");
        writer.setQuality(100); // lossless
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    }
    std::vector<ScanNode> nodes;
    for (const Picture& picture : pictures) {
        nodes.push_back(
            thumbOverlayNode(picture.name, tree.path(picture.name), NodeKind::file, FileCategory::other, 500));
    }
    // Same category as the pictures but not an image, so the category alone cannot be what earns a
    // tile its overlay.
    tree.write("notes.txt.bak", "kein Bild");
    nodes.push_back(
        thumbOverlayNode("notes.txt.bak", tree.path("notes.txt.bak"), NodeKind::file, FileCategory::other, 500));
    // Replaces only the fixture's nodes; its colour, label and preview settings still apply. The
    // renderer is mounted afterwards and never sees the old list.
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(nodes);

    const std::string home = currentHomeFolder();
    test::MountedRenderer<NestedTreemapRenderer> m(
        inputs, {620, 410}, "dark", provider, [home](const ScanNode& node) { return previewablePath(node, home); });
    const auto& tiles = m.view->tiles();
    // Waits for all three pictures, so that the single frame grabbed next can be checked for each
    // of them.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(pictures.begin(), pictures.end(),
                           [&](const Picture& p) { return provider->cached(tree.path(p.name)).has_value(); });
    }));
    const QImage frame = m.view->grab().toImage();
    for (const Picture& picture : pictures) {
        const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.id == picture.name; });
        ASSERT_NE(tile, tiles.end()) << picture.name;
        ASSERT_TRUE(tile->overlay) << picture.name;
        const QPoint probe =
            (QPointF(tile->rect.center().x(), tile->rect.top() + 20) + m.view->canvasRect().topLeft()).toPoint();
        EXPECT_TRUE(near(frame.pixelColor(probe), picture.color))
            << picture.name << ": " << frame.pixelColor(probe).name().toStdString();
    }
    const auto plain = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.id == "notes.txt.bak"; });
    ASSERT_NE(plain, tiles.end());
    EXPECT_FALSE(plain->overlay);
    // Three generations for four files: the text file started none.
    EXPECT_EQ(provider->generationsStarted(), pictures.size());

    // The card heads with the same picture.
    HoverInsightCard card(provider);
    // This is the V5 bitmap. Its thumbnail is already cached by the tiles, so the card's first
    // grab must show it without any wait.
    card.setNode(&nodes[1], TreemapSizeMode::physical, true);
    ASSERT_TRUE(card.content()->previewPath);
    card.resize(card.sizeHint());
    const QPoint probe(static_cast<int>(HoverInsightCard::kWidth / 2),
                       static_cast<int>(HoverInsightCard::kPadding + HoverInsightCard::kPreviewHeight / 2));
    EXPECT_TRUE(near(card.grab().toImage().pixelColor(probe), pictures[1].color));
}

// The strip is there for a thumbnail that exists or is being made, never as an empty slot for a
// file that gives none.
TEST_F(MediaThumbnailOverlay, TheCardShowsNoStripForAFileWithoutAThumbnail) {
    ScanNode photoNode = (*inputs.nodes)[0];
    HoverInsightCard card(provider);
    card.setNode(&photoNode, TreemapSizeMode::physical, true);
    ASSERT_TRUE(card.content()->previewPath); // being made
    // Taken while the strip is present, as the height to compare with once a file has none.
    const int withStrip = card.sizeHint().height();
    ASSERT_TRUE(waitUntil([&] { return provider->cached(photo).has_value(); }));
    // Clearing the card first makes the next call show the node anew, this time with its thumbnail
    // in the cache.
    card.setNode(nullptr, TreemapSizeMode::physical, true);
    card.setNode(&photoNode, TreemapSizeMode::physical, true);
    EXPECT_TRUE(card.content()->previewPath); // there

    // A "photo" whose bytes are no picture: once its generation failed, no strip.
    tree.write("kaputt.jpg", "kein JPEG");
    // The copy keeps the photo category and sizes, so only the file's content can cost it the
    // strip.
    ScanNode broken = photoNode;
    broken.id = broken.name = "kaputt.jpg";
    broken.pathHint = tree.path("kaputt.jpg");
    card.setNode(&broken, TreemapSizeMode::physical, true);
    ASSERT_TRUE(waitUntil([&] { return provider->hasFailed(broken.pathHint); }));
    card.setNode(nullptr, TreemapSizeMode::physical, true);
    card.setNode(&broken, TreemapSizeMode::physical, true);
    EXPECT_FALSE(card.content()->previewPath);
    // The strip's spacing goes with it, so no gap is left where it stood.
    EXPECT_EQ(card.sizeHint().height(), withStrip - int(HoverInsightCard::kPreviewHeight + HoverInsightCard::kSpacing));

    // Nothing can be read without a scope: no strip at all.
    provider->setScope(std::nullopt);
    // A path not asked for before, so neither a cached picture nor a recorded failure can decide
    // the result.
    ScanNode unread = photoNode;
    unread.id = unread.name = "anderes.png";
    unread.pathHint = tree.path("anderes.png");
    card.setNode(&unread, TreemapSizeMode::physical, true);
    EXPECT_FALSE(card.content()->previewPath);
}

} // namespace
} // namespace quorvane::app
