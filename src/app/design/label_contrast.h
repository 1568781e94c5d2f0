#pragma once

#include <QColor>

namespace quorvane::app {

// WCAG 2 relative luminance of an opaque colour: 0 for black, 1 for white.
double relativeLuminance(const QColor& color);
// WCAG 2 contrast ratio of two opaque colours, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The text colour for a label on `fill`, which is painted over the opaque `ground`: white or black,
// whichever contrasts more with the colour the fill shows there. One of the two always reaches
// 4.5 : 1, so a label stays readable on pale, mid and dark fills alike.
QColor labelColorOn(const QColor& fill, const QColor& ground);

} // namespace quorvane::app
