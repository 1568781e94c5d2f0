/*
 * Holds rasterSourceOver to the exact pixel that QPainter produces for the same colour, opacity
 * and ground. The helper paints a real fill into a small image and reads one pixel back, and the
 * test compares the two without a tolerance, so the function has to repeat the engine's integer
 * rounding and not just its formula.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "app/design/flattened_color.h"

namespace quorvane::app {
namespace {

// The pixel the raster engine really leaves inside a translucent fill, at ratio 1 and 2.
QRgb painted(const QColor& top, double opacity, QRgb below, double ratio) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(below);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's opacity multiplies the colour's own alpha: 0.9 at opacity 0.28 covers about
    // 0.252.
    painter.setOpacity(opacity);
    painter.fillRect(QRectF(0.3, 0.3, 6, 6), top);
    painter.end();
    // The position is in device pixels. The fill spans 0.3 to 6.3 at ratio 1 and 0.6 to 12.6 at
    // ratio 2, so this pixel lies clear of the antialiased edges in both.
    return image.pixel(3, 3);
}

TEST(FlattenedColor, RasterSourceOverMatchesTheRasterEngineInside) {
    struct Case {
        std::string what;
        QColor top;
        double opacity;
        QRgb below;
    };
    const std::vector<Case> cases = {
        {"opaque top", QColor(30, 120, 200), 1, qRgb(5, 5, 5)},
        {"tile fill on the dark canvas", QColor::fromRgbF(0.17f, 0.48f, 0.66f, 0.82f), 1, qRgb(5, 5, 5)},
        {"nested fill on a fill", QColor::fromRgbF(0.58f, 0.44f, 0.19f, 0.93f), 1, qRgb(120, 88, 41)},
        {"dimmed", QColor::fromRgbF(0.35f, 0.4f, 0.6f, 0.9f), 0.28, qRgb(255, 255, 255)},
        {"white wash", QColor::fromRgbF(1, 1, 1, 0.2f), 1, qRgb(44, 122, 168)},
        {"dimmed wash", QColor::fromRgbF(1, 1, 1, 0.16f), 0.28, qRgb(17, 30, 40)},
        {"half-way fade", QColor(200, 60, 30, 230), 0.61, qRgb(250, 250, 250)},
        {"clear", QColor(200, 60, 30, 0), 1, qRgb(9, 200, 7)},
    };
    for (const auto& c : cases) {
        for (const double ratio : {1.0, 2.0}) {
            const QRgb expected = painted(c.top, c.opacity, c.below, ratio);
            const QRgb flat = rasterSourceOver(c.top, c.opacity, c.below);
            EXPECT_EQ(flat, expected) << c.what << " at ratio " << ratio << ": " << std::hex << flat << " vs "
                                      << expected;
            EXPECT_EQ(qAlpha(flat), 255) << c.what;
        }
    }
}

} // namespace
} // namespace quorvane::app
