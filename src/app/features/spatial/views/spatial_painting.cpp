#include "app/features/spatial/views/spatial_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/design/typography.h"

namespace quorvane::app {

namespace {
constexpr double kSpatialLabelFontPixels = 100;
}

QFont spatialLabelFont() { return systemFont(static_cast<int>(kSpatialLabelFontPixels), QFont::DemiBold); }

double spatialLabelWidth(const std::string& text) {
    static const QFontMetricsF metrics(spatialLabelFont());
    return metrics.horizontalAdvance(QString::fromStdString(text)) / kSpatialLabelFontPixels;
}

void paintSpatialDrawList(QPainter& painter, const SpatialDrawList& list, QSizeF size) {
    painter.fillRect(QRectF(QPointF(0, 0), size), list.background);
    painter.setPen(Qt::NoPen);
    const QFont labelFont = spatialLabelFont();
    const QFontMetricsF metrics(labelFont);
    for (const SpatialDrawItem& item : list.items) {
        if (item.role != SpatialDrawItem::Role::label) {
            painter.setBrush(item.color);
            painter.drawPolygon(item.polygon);
            continue;
        }
        const QString& text = item.text;
        painter.save();
        painter.translate(item.anchor);
        const double scale = item.pixelSize / kSpatialLabelFontPixels;
        painter.scale(scale, scale);
        painter.setFont(labelFont);
        painter.setPen(item.color);
        painter.drawText(QPointF(-metrics.horizontalAdvance(text) / 2, 0), text);
        painter.restore();
    }
}

} // namespace quorvane::app
