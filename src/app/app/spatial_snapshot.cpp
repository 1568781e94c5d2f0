/*
 * Paints the spatial scene of a node list into a plain widget, with no renderer or interaction
 * around it. Each paint builds the scene from the stored nodes and options, projects it through
 * the scene's own camera, draws it into an off-screen image and scales that onto the widget.
 */
#include "app/app/spatial_snapshot.h"

#include <QImage>
#include <QPainter>

#include "app/design/color_scheme.h"
#include "app/features/spatial/views/spatial_painting.h"

namespace quorvane::app {

namespace {

class SpatialSnapshotView final : public QWidget {
public:
    SpatialSnapshotView(std::vector<ScanNode> nodes, TreemapColorMode colorMode, AppTheme::TreemapPalette palette,
                        TreemapSizeMode sizeMode)
        : m_nodes(std::move(nodes)), m_colorMode(colorMode), m_palette(palette), m_sizeMode(sizeMode) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The scheme is read at paint time, so one applied after construction still takes effect.
        const SpatialScene scene =
            SpatialSceneBuilder::build(m_nodes, m_colorMode, m_palette, m_sizeMode, std::nullopt, colorSchemeOf(this));
        // A 640 by 480 widget gives a 1280 by 960 image, and the projection gets the same doubled
        // size so that the scene fills it.
        const QSizeF doubled(width() * 2.0, height() * 2.0);
        QImage image(doubled.toSize(), QImage::Format_ARGB32_Premultiplied);
        // A widget without area yields a null image, which no painter can draw on.
        if (image.isNull()) return;
        {
            // The inner scope ends this painter before the image is read below.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            paintSpatialDrawList(painter, SceneProjector::project(scene, scene.camera, doubled, spatialLabelWidth),
                                 doubled);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image);
    }

private:
    std::vector<ScanNode> m_nodes;
    TreemapColorMode m_colorMode;
    AppTheme::TreemapPalette m_palette;
    TreemapSizeMode m_sizeMode;
};

} // namespace

std::unique_ptr<QWidget> spatialSnapshotView(std::vector<ScanNode> nodes, TreemapColorMode colorMode,
                                             AppTheme::TreemapPalette palette, TreemapSizeMode sizeMode) {
    return std::make_unique<SpatialSnapshotView>(std::move(nodes), colorMode, palette, sizeMode);
}

} // namespace quorvane::app
