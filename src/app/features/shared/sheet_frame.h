#pragma once

#include <QRect>
#include <QSize>

// The size a sheet opens at over its window.
namespace quorvane::app {

// The room a sheet leaves between its edges and its window's edges when the window is smaller than the
// sheet: less than the inset of the window's cards, so the sheet reaches over their outlines.
inline constexpr int kSheetWindowMargin = 12;
// How far the window's cards lie from its edges (the workspace frame's inset), and how far from
// their outlines a sheet's edge keeps.
inline constexpr int kSheetWindowCardInset = 18;
inline constexpr int kSheetOutlineClearance = 6;

// A sheet opens at its designed size when the window has room for it. On a smaller window each side
// takes the window's length less the margin on both ends, but not less than the sheet's minimum; in
// no case longer than the screen's available length. Centred over the window, a sheet whose edges
// would stop just short of the cards' outlines (closer than the clearance outside them) showed those
// outlines along its edges as if through it: it then takes the window's length less the margin
// instead, reaching over them. Empty sizes (an unknown window or screen) bound nothing.
QSize sheetFrameSize(QSize designed, QSize minimum, QSize window, QSize screen);

} // namespace quorvane::app
