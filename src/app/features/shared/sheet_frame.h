#pragma once

#include <QRect>
#include <QSize>

// The size a sheet opens at over its window.
namespace quorvane::app {

// The room a sheet leaves between its edges and its window's edges when the window is smaller than the sheet.
inline constexpr int kSheetWindowMargin = 20;

// A sheet opens at its designed size when the window has room for it. On a smaller window each side
// takes the window's length less the margin on both ends, but not less than the sheet's minimum; in
// no case longer than the screen's available length. Empty sizes (an unknown window or screen) bound nothing.
QSize sheetFrameSize(QSize designed, QSize minimum, QSize window, QSize screen);

} // namespace quorvane::app
