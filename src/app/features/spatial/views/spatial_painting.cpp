/*
 * Paints a projected draw list and measures its labels. Items are drawn in list order, so later
 * ones cover earlier ones. Drawing and the width given to projection and picking share one
 * advance, measured at 100 pixels, so a label is picked at the width it is drawn with.
 */
#include "app/features/spatial/views/spatial_painting.h"

#include <map>
#include <mutex>

#include <QFontMetricsF>
#include <QPainter>

#include "app/design/typography.h"

namespace quorvane::app {

namespace {
constexpr double kSpatialLabelFontPixels = 100;
// Ascent and descent are shares of the label's size and serve only the area test: at size 20 the
// box reaches 19 above the baseline and 5 below.
constexpr double kSpatialLabelAscent = 0.95;
constexpr double kSpatialLabelDescent = 0.25;
// How far past a polygon's edge its smoothing reaches.
constexpr double kSpatialEdgeReach = 2;

// The label's advance at 100 pixels, shaped once per text: every frame, hover and pick asks for
// the same few names.
double spatialLabelAdvance(const QString& text) {
    static const QFontMetricsF metrics(spatialLabelFont());
    static std::map<QString, double> advances;
    static std::mutex guard;
    // The lock covers both lookup and insertion, since the bands of a frame may ask for labels
    // from several threads. The width is returned by value, so a later clear cannot pull it away
    // from a caller.
    const std::lock_guard lock(guard);
    const auto known = advances.find(text);
    if (known != advances.end()) return known->second;
    // The names change only with the level shown; a bound keeps a long session from collecting them all.
    if (advances.size() > 512) advances.clear();
    return advances.emplace(text, metrics.horizontalAdvance(text)).first->second;
}
} // namespace

QFont spatialLabelFont() { return fontAtComputedSize(kSpatialLabelFontPixels, QFont::DemiBold); }

double spatialLabelWidth(const std::string& text) {
    // An advance of 250 at 100 pixels gives 2.5, so the label is 50 wide at size 20.
    return spatialLabelAdvance(QString::fromStdString(text)) / kSpatialLabelFontPixels;
}

void paintSpatialDrawList(QPainter& painter, const SpatialDrawList& list, QSizeF size,
                          const std::optional<QRectF>& area) {
    painter.fillRect(area ? *area : QRectF(QPointF(0, 0), size), list.background);
    painter.setPen(Qt::NoPen);
    const QFont labelFont = spatialLabelFont();
    for (const SpatialDrawItem& item : list.items) {
        if (item.role != SpatialDrawItem::Role::label) {
            if (area && !item.polygon.boundingRect()
                             .adjusted(-kSpatialEdgeReach, -kSpatialEdgeReach, kSpatialEdgeReach, kSpatialEdgeReach)
                             .intersects(*area)) {
                continue;
            }
            painter.setBrush(item.color);
            painter.drawPolygon(item.polygon);
            continue;
        }
        const QString& text = item.text;
        const double advance = spatialLabelAdvance(text);
        if (area) {
            const double width = advance / kSpatialLabelFontPixels * item.pixelSize;
            const QRectF box(item.anchor.x() - width / 2, item.anchor.y() - kSpatialLabelAscent * item.pixelSize, width,
                             (kSpatialLabelAscent + kSpatialLabelDescent) * item.pixelSize);
            // The box is grown by one label size on each side, because glyphs can reach past their
            // advance; a tighter test could drop a label whose edge still shows in the area.
            if (!box.adjusted(-item.pixelSize, -item.pixelSize, item.pixelSize, item.pixelSize).intersects(*area)) {
                continue;
            }
        }
        // Faces set only a brush and count on the missing pen, so the label's pen, font and
        // scaling must be undone before the next item.
        painter.save();
        painter.translate(item.anchor);
        const double scale = item.pixelSize / kSpatialLabelFontPixels;
        painter.scale(scale, scale);
        painter.setFont(labelFont);
        painter.setPen(item.color);
        // Still in 100-pixel units: half the advance to the left centres the text on the anchor.
        painter.drawText(QPointF(-advance / 2, 0), text);
        painter.restore();
    }
}

} // namespace quorvane::app
