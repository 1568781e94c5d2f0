#include "app/features/workspace/views/header_bar_painting.h"

#include <QFontMetricsF>
#include <QList>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QUrl>

namespace quorvane::app::header_detail {

void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color) {
    const QRectF ring = QRectF(rect.center() - QPointF(7, 7), QSizeF(14, 14));
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, -angle * 16, 270 * 16);
}

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

std::optional<QString> firstLocalPath(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    return urls.front().toLocalFile();
}

} // namespace quorvane::app::header_detail
