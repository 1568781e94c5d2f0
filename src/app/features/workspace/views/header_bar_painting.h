#pragma once

#include <optional>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "app/features/shared/views/painting.h"

class QMimeData;
class QPainter;

// Drawing helpers the header bar's controls share.
namespace quorvane::app::header_detail {

using app::drawSpinner;
using app::drawSymbol;
using app::fillRounded;
double textWidth(const QFont& font, const QString& text);
// The first URL of a drag or drop when it names a local file or folder.
std::optional<QString> firstLocalPath(const QMimeData* mime);

} // namespace quorvane::app::header_detail
