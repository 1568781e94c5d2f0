#pragma once

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The hover card's frame in the visualisation area: at the left of the half away from the pointer,
// 22 from the left edge and from the nearer horizontal edge, and at least 12 from the other two
// edges (a card too large for that is cut down to the room left).
QRectF hoverCardFrame(const QRectF& area, const QSizeF& cardSize, bool pointerInLowerHalf);

} // namespace quorvane::app
