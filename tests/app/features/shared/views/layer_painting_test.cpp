#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/features/shared/views/painting.h"
#include "pixel_probe.h"

namespace quorvane::app {
namespace {

using test::largestDifference;

// A ribbon as the flow diagram draws them: two curves joined by straight ends.
QPainterPath ribbon(double left, double right, double top, double bottom, double height) {
    QPainterPath path;
    const double middle = (left + right) / 2;
    path.moveTo(left, top);
    path.cubicTo(middle, top, middle, bottom, right, bottom);
    path.lineTo(right, bottom + height);
    path.cubicTo(middle, bottom + height, middle, top + height, left, top + height);
    path.closeSubpath();
    return path;
}

// The fill through the scratch image gives the pixels of a direct fill: at both pixel ratios, on an
// opaque and a translucent target, moved, clipped, over earlier fills, and with opaque colours and
// small shapes (which go straight to the target).
TEST(FillPathTranslucent, GivesTheDirectFillsPixels) {
    struct Case {
        const char* what;
        double ratio;
        QImage::Format format;
        QPointF offset;
        bool clipped;
        int alpha;
    };
    const Case cases[] = {
        {"ratio 1", 1, QImage::Format_RGB32, {}, false, 102},
        {"ratio 2", 2, QImage::Format_RGB32, {}, false, 102},
        {"translucent target", 2, QImage::Format_ARGB32_Premultiplied, {}, false, 60},
        {"moved", 2, QImage::Format_RGB32, {13, 7}, false, 180},
        {"clipped", 1, QImage::Format_RGB32, {}, true, 102},
        {"opaque colour", 2, QImage::Format_RGB32, {}, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage direct(QSize(420, 260) * c.ratio, c.format);
        direct.setDevicePixelRatio(c.ratio);
        direct.fill(c.format == QImage::Format_RGB32 ? QColor(30, 32, 36) : QColor(0, 0, 0, 0));
        const QImage blank = direct.copy();
        QImage detour = direct.copy();
        QImage scratch;
        const QPainterPath paths[] = {ribbon(10, 400, 20, 180, 40), ribbon(10, 400, 150, 30, 60),
                                      ribbon(200, 230, 100, 110, 3)};
        const QColor colors[] = {QColor(220, 90, 40, c.alpha), QColor(40, 140, 230, c.alpha),
                                 QColor(250, 250, 250, c.alpha)};
        for (QImage* target : {&direct, &detour}) {
            QPainter painter(target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(c.offset);
            if (c.clipped) painter.setClipRect(QRectF(60, 40, 250, 150));
            for (int i = 0; i < 3; ++i) {
                if (target == &direct) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colors[i]);
                    painter.drawPath(paths[i]);
                } else {
                    fillPathTranslucent(painter, paths[i], colors[i], scratch);
                }
            }
        }
        EXPECT_LE(largestDifference(direct, detour), 1);
        EXPECT_NE(direct, blank); // something was drawn
    }
}

// Painted in bands on several threads, an image comes out as one painter over it paints it: shapes
// across band edges, smoothed edges, thin outlines and text, at both ratios (ratio 1 by one painter)
// and for an odd row count. A scene of fills and text alone is banded at ratio 1 too; there a
// smoothed rectangle's edge row cut by a band, which the outlines above paint over, and a translucent
// ribbon written through a scratch image of the band's own (as the flow diagram's are) may come out
// one level apart.
TEST(PaintInBands, GivesTheSinglePaintersPixels) {
    const auto scene = [](bool outlines, bool throughScratch) {
        return [outlines, throughScratch](QPainter& painter, const QRectF& area) {
            painter.setClipRect(QRectF(0, 0, 431, 263));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            QImage scratch;
            for (int i = 0; i < 60; ++i) {
                const QRectF tile(7.3 * i, 3.1 * i + 5, 40.5, 33.7);
                if (!tile.adjusted(-2, -2, 2, 2).intersects(area)) continue;
                painter.fillRect(tile, QColor(40 + 3 * i, 120, 200 - 2 * i));
                if (outlines) {
                    painter.setPen(QPen(QColor(240, 240, 240), 0.8));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(tile);
                }
                painter.setPen(Qt::white);
                painter.drawText(tile, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Kachel %1").arg(i));
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(250, 200, 60, 140));
            painter.drawPath(ribbon(5, 400, 10, 230, 30));
            if (throughScratch)
                fillPathTranslucent(painter, ribbon(20, 420, 240, 15, 25), QColor(60, 200, 120, 120), scratch);
        };
    };
    struct Case {
        double ratio;
        BandedStrokes strokes;
        bool throughScratch;
        int tolerance;
        int maxBands = 4;
        int bandsPerProcessor = 1; // more: thin bands taken in turn by the threads
    };
    const Case cases[] = {
        {1, BandedStrokes::thinLines, false, 0},        {2, BandedStrokes::thinLines, false, 0},
        {1, BandedStrokes::fillsAndTextOnly, false, 1}, {2, BandedStrokes::fillsAndTextOnly, false, 1},
        {1, BandedStrokes::fillsAndTextOnly, true, 1},  {2, BandedStrokes::fillsAndTextOnly, true, 1},
        {2, BandedStrokes::thinLines, false, 0, 32, 4}, {2, BandedStrokes::fillsAndTextOnly, true, 1, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", fills and text only "
                                        << (c.strokes == BandedStrokes::fillsAndTextOnly) << ", through a scratch "
                                        << c.throughScratch << ", bands per processor " << c.bandsPerProcessor);
        const auto paint = scene(c.strokes == BandedStrokes::thinLines, c.throughScratch);
        QImage whole(QSize(431, 263) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(c.ratio);
        whole.fill(Qt::transparent);
        QImage banded = whole.copy();
        {
            QPainter painter(&whole);
            paint(painter, QRectF(0, 0, 431, 263));
        }
        paintInBands(banded, paint, c.maxBands, c.strokes, c.bandsPerProcessor);
        EXPECT_LE(largestDifference(whole, banded), c.tolerance);
    }
}

} // namespace
} // namespace quorvane::app
