#pragma once

#include <functional>
#include <map>

#include <QRect>
#include <QWidget>

#include "app/features/shared/renderer_spec.h"

namespace quorvane::app {

class TreemapRenderer;

// A widget a renderer kind keeps over the visualisation host (the 3-D view's camera buttons): made
// when its kind is first shown, kept for the host's lifetime, visible only while its kind is shown.
class RendererOverlay : public QWidget {
public:
    using QWidget::QWidget;

    // The renderer of its kind just made; the overlay reaches it until it goes.
    virtual void attach(TreemapRenderer& renderer) = 0;
    // Places itself in the host's canvas frame.
    virtual void placeIn(const QRect& frame) = 0;
};

// Makes a kind's overlay as a child of the host.
using RendererOverlayFactory = std::function<RendererOverlay*(QWidget& host)>;
using RendererOverlays = std::map<RendererKind, RendererOverlayFactory>;

} // namespace quorvane::app
