/*
 * Places the hover card at the left of an area, above or below according to the pointer, with its
 * size first cut to the room there.
 */
#include "app/features/workspace/hover_card_frame.h"

#include <algorithm>

namespace quorvane::app {

namespace {
constexpr double kNear = 22;
constexpr double kFar = 12;
} // namespace

double hoverCardRoomWidth(const QRectF& area) { return std::max(0.0, area.width() - kNear - kFar); }

QRectF hoverCardFrame(const QRectF& area, const QSizeF& cardSize, bool pointerInLowerHalf) {
    const double width = std::clamp(cardSize.width(), 0.0, hoverCardRoomWidth(area));
    const double height = std::clamp(cardSize.height(), 0.0, std::max(0.0, area.height() - kNear - kFar));
    const double x = area.left() + kNear;
    // In an area 600 high, a card of 200 starts at 22 or 378.
    const double y = pointerInLowerHalf ? area.top() + kNear : area.bottom() - kNear - height;
    return QRectF(x, y, width, height);
}

} // namespace quorvane::app
