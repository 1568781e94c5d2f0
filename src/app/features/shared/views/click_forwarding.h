#pragma once

#include <QApplication>
#include <QMouseEvent>

#include "app/features/shared/click_disambiguator.h"

// A renderer's left-button press, release and double click handed to its click disambiguator. Each
// returns false for another button, which the renderer passes on to its base class.
namespace quorvane::app {

inline bool forwardPress(ClickDisambiguator& clicks, QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    event.accept();
    // The press of a second click comes before its double-click event; only the release after that is swallowed.
    clicks.press();
    return true;
}

// `hitAt(widgetPos)` names the node under the release; it is asked only for a left-button release.
template <class HitAt>
bool forwardRelease(ClickDisambiguator& clicks, QMouseEvent& event, HitAt&& hitAt) {
    if (event.button() != Qt::LeftButton) return false;
    event.accept();
    // A single click waits out the double-click interval, so a double click zooms without selecting.
    clicks.release(hitAt(event.position()), QApplication::doubleClickInterval());
    return true;
}

// The caller zooms after it returns true.
inline bool forwardDoubleClick(ClickDisambiguator& clicks, QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    event.accept();
    clicks.doubleClick();
    return true;
}

} // namespace quorvane::app
