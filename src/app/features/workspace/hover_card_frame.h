#pragma once

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The hover card's frame in the visualisation area: at the left of the half away from the pointer,
// 22 from the left edge and from the nearer horizontal edge, and at least 12 from the other two
// edges (a card too large for that is cut down to the room left).
// The widest card the area takes: its width less 22 at the left and 12 at the right.
double hoverCardRoomWidth(const QRectF& area);

QRectF hoverCardFrame(const QRectF& area, const QSizeF& cardSize, bool pointerInLowerHalf);

} // namespace quorvane::app
