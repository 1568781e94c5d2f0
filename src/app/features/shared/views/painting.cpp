#include "app/features/shared/views/painting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <vector>

#include <QStyle>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>

#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/label_fit.h"
#include "engine/platform/processor_count.h"

namespace quorvane::app {

void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color) {
    painter.setFont(symbolFont(pixels));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, Symbols::text(symbol));
}

BusySpinner::BusySpinner(QWidget* owner) : QObject(owner), m_owner(owner) {
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this, owner] {
        m_angle = (m_angle + 30) % 360;
        owner->update();
    });
}

void BusySpinner::setRunning(bool running) {
    if (running == m_timer.isActive()) return;
    // A style without animations (snapshots, widget tests) keeps the indicator still, so that every
    // frame of a busy sheet paints the same.
    if (running && m_owner->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, m_owner) == 0) return;
    if (running)
        m_timer.start();
    else
        m_timer.stop();
}

void drawEmptyNote(QPainter& painter, const QRectF& area, const std::string& note, const QColor& color) {
    painter.save();
    painter.setFont(fontFor(TypeScale::body));
    painter.setPen(color);
    painter.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(note));
    painter.restore();
}

void paintLabel(QPainter& painter, const PlacedLabel& label) {
    painter.save();
    painter.translate(label.origin);
    painter.rotate(label.rotationDegrees);
    painter.setFont(label.font);
    painter.setPen(label.color);
    painter.drawText(label.box, static_cast<int>(label.alignment), label.text);
    painter.restore();
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, bool onFill) {
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = bounds.adjusted(1, 1, -1, -1);
    if (onFill) {
        constexpr double inset = 2.5;
        const double inner = std::max(0.0, radius - inset);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), inner, inner);
    }
    painter.setPen(QPen(AppTheme::indigo(), 2));
    painter.drawRoundedRect(outer, radius, radius);
    painter.restore();
}

void drawFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius, bool onFill) {
    if (widget.hasFocus()) drawFocusRing(painter, QRectF(widget.rect()), radius, onFill);
}

void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color) {
    const QRectF ring = QRectF(rect.center() - QPointF(7, 7), QSizeF(14, 14));
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, -angle * 16, 270 * 16);
}

void paintHoverCardSurface(QPainter& painter, const QRectF& bounds, double radius, ColorScheme scheme) {
    const AppTheme::CardColors colors = AppTheme::cardColors(scheme);
    QColor fill = colors.fill;
    fill.setAlphaF(float(kHoverCardFillOpacity));
    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, radius, radius);
    painter.setPen(QPen(colors.stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, radius, radius);
}

std::optional<double> wholePixelScale(const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio ||
        device.dx() != std::round(device.dx()) || device.dy() != std::round(device.dy())) {
        return std::nullopt;
    }
    return ratio;
}

void fillPathTranslucent(QPainter& painter, const QPainterPath& path, const QColor& color, QImage& scratch) {
    const std::optional<double> scale = wholePixelScale(painter);
    const double ratio = scale.value_or(0);
    const bool plain = scale && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       painter.device()->devType() == QInternal::Image && painter.device()->devicePixelRatio() == ratio;
    // Opaque colours and small shapes gain nothing from the detour.
    const QRectF bounds = painter.transform().mapRect(path.controlPointRect());
    if (!plain || color.alpha() == 255 || color.alpha() == 0 || bounds.width() * bounds.height() < 4096) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        return;
    }
    // The shape's pixels on the device, one more on each side for the smoothed edge.
    const QRect pixels = QRectF(bounds.topLeft() * ratio, bounds.size() * ratio)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(QRect(QPoint(0, 0), static_cast<const QImage*>(painter.device())->size()));
    if (pixels.isEmpty()) return;
    if (scratch.width() < pixels.width() || scratch.height() < pixels.height() ||
        scratch.format() != QImage::Format_ARGB32_Premultiplied) {
        scratch = QImage(pixels.size().expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    }
    scratch.setDevicePixelRatio(ratio);
    const QRectF logical(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio);
    {
        QPainter shape(&scratch);
        shape.setCompositionMode(QPainter::CompositionMode_Source);
        shape.fillRect(QRectF(QPointF(0, 0), logical.size()), Qt::transparent);
        shape.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
        shape.setPen(Qt::NoPen);
        shape.setBrush(color);
        // Written, not blended: on the clear scratch that is the colour times each pixel's coverage.
        shape.translate(-logical.topLeft());
        shape.setTransform(painter.transform(), true);
        shape.drawPath(path);
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(logical, scratch, QRectF(QPointF(0, 0), QSizeF(pixels.size())));
    painter.restore();
}

namespace {

// The processors this process may use: at most one band each.
int bandProcessors() { return static_cast<int>(std::clamp<std::int64_t>(platform::activeProcessorCount(), 1, 256)); }

// The threads that paint bands beside the caller, kept for the process: Qt keeps its font caches
// per thread, and a thread new to a font loads it again, which takes longer than a band of tiles.
// Never destroyed, so that no thread's caches are let go of after the application's fonts are.
QThreadPool& bandPainters() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setExpiryTimeout(-1);
        made->setMaxThreadCount(bandProcessors());
        return made;
    }();
    return *pool;
}

} // namespace

QPainterPath ownCopy(const QPainterPath& path) {
    // Appending reads the elements alone; the copy starts with no caches.
    QPainterPath copy;
    copy.addPath(path);
    copy.setFillRule(path.fillRule());
    return copy;
}

void paintInBands(QImage& image, const std::function<void(QPainter&, const QRectF& area)>& paint, int maxBands,
                  BandedStrokes strokes, int bandsPerProcessor) {
    const double ratio = image.devicePixelRatio();
    const int rows = image.height();
    // A band of fewer than 64 rows costs more in setting up than it saves. Below a pixel ratio of 2
    // one painter does it all: there a pen thinner than a device pixel takes Qt's cosmetic stroker,
    // whose pixels where a band cuts a shape differ by a few levels from one painter's (and the
    // image has a quarter of the pixels anyway), unless the scene draws no such pen.
    const bool oneBand = ratio < 2 && strokes == BandedStrokes::thinLines;
    const int processors = bandProcessors();
    const int bands = oneBand ? 1
                              : std::clamp(std::min(maxBands, processors * std::max(1, bandsPerProcessor)), 1,
                                           std::max(1, rows / 64));
    if (bands <= 1) {
        QPainter painter(&image);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(image.width(), rows) / ratio));
        return;
    }
    uchar* const bits = image.bits(); // detaches once, before any thread
    const qsizetype stride = image.bytesPerLine();
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
    const auto band = [&](int index) {
        try {
            const int top = rows * index / bands;
            const int bottom = rows * (index + 1) / bands;
            QImage slice(bits + top * stride, image.width(), bottom - top, stride, image.format());
            slice.setDevicePixelRatio(ratio);
            QPainter painter(&slice);
            painter.translate(0, -top / ratio);
            paint(painter, QRectF(0, top / ratio, image.width() / ratio, (bottom - top) / ratio));
        } catch (...) {
            errors[static_cast<std::size_t>(index)] = std::current_exception();
        }
    };
    // Each thread takes the next band still to paint. The bands are the same whichever thread
    // paints them, and so are the pixels.
    std::atomic<int> next{0};
    const auto takeBands = [&band, &next, bands] {
        for (int index = next.fetch_add(1); index < bands; index = next.fetch_add(1)) band(index);
    };
    QSemaphore finished;
    int started = 0;
    for (int helper = 1; helper < std::min(bands, processors); ++helper) {
        try {
            bandPainters().start([&takeBands, &finished] {
                takeBands();
                finished.release();
            });
            ++started;
        } catch (const std::exception&) {
            break; // no thread to be had: this one and those started paint the rest
        }
    }
    takeBands();
    finished.acquire(started);
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

void repaintLayer(QImage& layer, QSize pixels, double ratio, QImage::Format format, const QColor& ground,
                  const std::function<void(QPainter&, const QRectF& area)>& paint, int maxBands, BandedStrokes strokes,
                  int bandsPerProcessor) {
    if (layer.size() != pixels || layer.format() != format) layer = QImage(pixels, format);
    layer.setDevicePixelRatio(ratio);
    paintInBands(
        layer,
        [&](QPainter& band, const QRectF& area) {
            band.save();
            band.setCompositionMode(QPainter::CompositionMode_Source);
            band.fillRect(area, ground);
            band.restore();
            band.setRenderHint(QPainter::Antialiasing);
            band.setRenderHint(QPainter::TextAntialiasing);
            paint(band, area);
        },
        maxBands, strokes, bandsPerProcessor);
}

} // namespace quorvane::app
