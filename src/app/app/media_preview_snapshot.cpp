/*
 * Builds the widget for the QA rows that show the nested treemap with picture previews. The host's
 * constructor does all the work in a fixed order: it draws the pictures into a temporary folder,
 * has the provider make a thumbnail of each, deletes the folder and then gives the renderer its
 * nodes. The files are thus gone before the widget is drawn, and the provider shared with the
 * renderer has to supply the pictures.
 */
#include "app/app/media_preview_snapshot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "app/features/shared/node_context_menu_model.h"
#include "app/features/shared/renderer_spec.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/services/media_thumbnail_provider.h"

namespace quorvane::app {

namespace {

// Each picture's name, its hue and its size on disk in the fixture; the layout follows the sizes.
struct PreviewPicture {
    const char* name;
    int hue;
    std::int64_t bytes;
};

// The sizes are what the nodes claim, not what the PNG files weigh. They add up to 56'100'000
// bytes, which the host sums into the size of the folder "Fotos". The hues must stay within 0 to
// 359, as the first sky colour uses them without a modulo.
constexpr PreviewPicture kPreviewPictures[] = {
    {"Strand.png", 200, 9'400'000},    {"Berge.png", 140, 8'100'000},    {"Abendrot.png", 18, 7'300'000},
    {"Wald.png", 110, 6'200'000},      {"See.png", 190, 5'600'000},      {"Wüste.png", 38, 5'000'000},
    {"Gletscher.png", 205, 4'400'000}, {"Lavendel.png", 270, 3'900'000}, {"Herbst.png", 25, 3'300'000},
    {"Nordlicht.png", 160, 2'900'000},
};

// A landscape: a sky in the hue, a sun, two ranges of hills. Drawn the same way on every run.
QImage previewLandscape(int hue, int index) {
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor::fromHsv(hue, 140, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 90, 200));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    // The sun takes the opposite hue, wrapped into 0 to 359: for "Lavendel.png", 270 + 180 = 450
    // becomes 90.
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 255));
    // The sun moves 70 pixels right with each picture, from x = 260 for index 0 to 890 for index
    // 9, where its edge at 980 is still inside the 1200 wide image.
    painter.drawEllipse(QPointF(260 + index * 70, 230), 90, 90);
    for (int range = 0; range < 2; ++range) {
        QPainterPath hills;
        hills.moveTo(0, 800);
        // The second range starts 140 pixels lower and is painted later, so it stands in front;
        // its brightness falls from 150 to 90.
        const double base = 470 + range * 140;
        for (int x = 0; x <= 1200; x += 100) {
            // The remainder runs through 0, 1, 2, so the ridge repeats three heights. Picture 0
            // has 470, 380, 290 and then 470 again in its back range; index and range shift the
            // starting point, so that neighbouring pictures differ.
            hills.lineTo(x, base - 90 * ((x / 100 + index + range) % 3));
        }
        hills.lineTo(1200, 800);
        hills.closeSubpath();
        painter.setBrush(QColor::fromHsv((hue + 90 + range * 20) % 360, 160, 150 - range * 60));
        painter.drawPath(hills);
    }
    return image;
}

ScanNode previewNode(std::string id, std::string parent, std::string path, NodeKind kind, FileCategory category,
                     std::int64_t bytes) {
    ScanNode node;
    // Name and id start out the same. The name has to be copied first, since the next line moves
    // the string away.
    node.name = id;
    node.id = std::move(id);
    node.parentID = std::move(parent);
    node.pathHint = std::move(path);
    node.kind = kind;
    node.category = category;
    node.fileCount = kind == NodeKind::file ? 1 : 0;
    // Both sizes get the same count, so the tiles keep their proportions whichever of the two is
    // measured.
    node.sizes.logicalBytes = bytes;
    node.sizes.allocatedBytes = bytes;
    return node;
}

// Holds the renderer, the interaction it writes through and the provider its thumbnails come from.
class MediaPreviewSnapshotHost final : public QWidget {
public:
    explicit MediaPreviewSnapshotHost(const QASnapshotRow& row)
        : m_thumbnails(std::make_shared<MediaThumbnailProvider>()) {
        std::string folder = (std::filesystem::temp_directory_path() / "quorvane-previews-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the string itself. If it fails, the host
        // stays without a renderer, which resizeEvent allows for.
        if (::mkdtemp(folder.data()) == nullptr) return;
        m_thumbnails->setScope(folder);
        std::vector<ScanNode> nodes;
        std::int64_t photoBytes = 0;
        std::vector<std::string> photos;
        int index = 0;
        for (const PreviewPicture& picture : kPreviewPictures) {
            const std::string path = folder + "/Fotos/" + picture.name;
            // The folder must exist before the first save, as QImage::save does not create it; on
            // later rounds the call finds it there and does nothing.
            std::filesystem::create_directories(folder + "/Fotos");
            previewLandscape(picture.hue, index++).save(QString::fromStdString(path), "PNG");
            nodes.push_back(
                previewNode(picture.name, "fotos", path, NodeKind::file, FileCategory::photos, picture.bytes));
            photos.push_back(path);
            photoBytes += picture.bytes;
        }
        nodes.push_back(
            previewNode("Fotos", "root", folder + "/Fotos", NodeKind::directory, FileCategory::photos, photoBytes));
        // The children name "fotos" as their parent, while the tile shows "Fotos". previewNode
        // uses one string for both, so the id is set afterwards; the folder "Videos" is treated
        // alike.
        nodes.back().id = "fotos";
        // Files that have no picture: the tiles keep their own look.
        nodes.push_back(
            previewNode("Videos", "root", folder + "/Videos", NodeKind::directory, FileCategory::video, 21'000'000));
        nodes.back().id = "videos";
        // The two videos make up the 21'000'000 bytes given to their folder: 13'000'000 +
        // 8'000'000. That sum is written by hand, unlike the one for the photos, so the three
        // numbers have to change together. These paths are never written to disk.
        nodes.push_back(previewNode("Urlaub.mp4", "videos", folder + "/Videos/Urlaub.mp4", NodeKind::file,
                                    FileCategory::video, 13'000'000));
        nodes.push_back(previewNode("Drohne.mov", "videos", folder + "/Videos/Drohne.mov", NodeKind::file,
                                    FileCategory::video, 8'000'000));
        nodes.push_back(previewNode("Steuer 2025.pdf", "root", folder + "/Steuer 2025.pdf", NodeKind::file,
                                    FileCategory::documents, 6'000'000));
        nodes.push_back(previewNode("Sicherung.zip", "root", folder + "/Sicherung.zip", NodeKind::file,
                                    FileCategory::archives, 15'000'000));

        // Every thumbnail is made before the image is taken, then the pictures go.
        std::size_t answered = 0;
        for (const std::string& path : photos) {
            // An answer without an image counts too, so a picture that yields no thumbnail does
            // not hold up the wait.
            m_thumbnails->thumbnail(path, [&answered](std::optional<QImage>) { ++answered; });
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Answers that come through the event loop can only land while events are processed.
        // Slices of at most 10 ms keep the deadline in view, and after 30 seconds the row goes on
        // with the thumbnails it has.
        while (answered < photos.size() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::error_code ignored;
        // With the error code a failed removal does not throw, and the snapshot is still built.
        std::filesystem::remove_all(folder, ignored);

        const std::string home = currentHomeFolder();
        // The first call makes a factory from the path rule and the provider, the second makes the
        // renderer at once. The home folder is captured by value, as the rule may be asked long
        // after this constructor has returned.
        m_renderer = nestedTreemapRendererFactory([home](const ScanNode& node) { return previewablePath(node, home); },
                                                  m_thumbnails)(m_interaction, this);
        RendererInputs inputs;
        inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
        inputs.revision = 1;
        inputs.colorMode = row.colorMode;
        inputs.viewMode = TreemapViewMode::hierarchical;
        inputs.sizeMode = row.sizeMode;
        inputs.labelMode = row.labelMode;
        inputs.palette = row.palette;
        inputs.showsMediaPreviews = row.showsMediaPreviews;
        m_renderer->setInputs(inputsTakenBy(rendererSpecFor(TreemapViewMode::hierarchical), inputs));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The host has no layout, so this is the one place where the renderer gets its size.
        if (m_renderer) m_renderer->setGeometry(rect());
    }

private:
    // Declared before the renderer, so that it is destroyed after it.
    StillInteraction m_interaction;
    std::shared_ptr<MediaThumbnailProvider> m_thumbnails;
    // The renderer is also given this widget as its parent. The member goes before the QWidget
    // base clears its children, and a destroyed child leaves its parent's list, so it is deleted
    // once.
    std::unique_ptr<TreemapRenderer> m_renderer;
};

} // namespace

// Each matching row gets a host of its own and so draws its pictures and thumbnails anew.
void addMediaPreviewSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    builders["viz-treemap-previews-"] = [](const QASnapshotRow& row,
                                           const QASnapshotFixtures&) -> std::unique_ptr<QWidget> {
        return std::make_unique<MediaPreviewSnapshotHost>(row);
    };
}

} // namespace quorvane::app
