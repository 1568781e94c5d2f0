#include "app/features/workspace/hover_card_frame.h"

#include <algorithm>

namespace quorvane::app {

namespace {
constexpr double kNear = 22;
constexpr double kFar = 12;
} // namespace

QRectF hoverCardFrame(const QRectF& area, const QSizeF& cardSize, bool pointerInLowerHalf) {
    const double width = std::clamp(cardSize.width(), 0.0, std::max(0.0, area.width() - kNear - kFar));
    const double height = std::clamp(cardSize.height(), 0.0, std::max(0.0, area.height() - kNear - kFar));
    const double x = area.left() + kNear;
    const double y = pointerInLowerHalf ? area.top() + kNear : area.bottom() - kNear - height;
    return QRectF(x, y, width, height);
}

} // namespace quorvane::app
