/*
 * Measures single-line text and finds the local path in a drag or drop for the header bar's
 * controls.
 */
#include "app/features/workspace/views/header_bar_painting.h"

#include <QFontMetricsF>
#include <QList>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace quorvane::app::header_detail {

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

std::optional<QString> firstLocalPath(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    // Only the front URL counts: a web link ahead of a local file gives no path.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    return urls.front().toLocalFile();
}

} // namespace quorvane::app::header_detail
