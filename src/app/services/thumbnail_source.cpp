/*
 * Draws a source's thumbnail so that it covers the whole frame.
 */
#include "app/services/thumbnail_source.h"

#include <QPainter>

namespace quorvane::app {

bool paintMediaThumbnail(QPainter& painter, const QRectF& frame, ThumbnailSource* source, const std::string& path) {
    if (!source || frame.isEmpty()) return false;
    const auto image = source->thumbnail(path);
    if (!image || image->isNull()) return false;
    // A 400x200 image in a 100x100 frame becomes 200x100 and, once centred, spills 50 past each
    // side.
    const QSizeF scaled = QSizeF(image->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), *image);
    return true;
}

} // namespace quorvane::app
