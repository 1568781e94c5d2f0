#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app/features/shared/node_part.h"
#include "app/features/shared/renderer_inputs.h"
#include "app/features/shared/zoom_scope.h"

namespace quorvane::app {

// Base of every visualisation widget. The host hands it new inputs with setInputs (on every change
// of the view model) and tells it when only the hover moved; the renderer repaints and writes only
// through the NodeInteraction it was built with, which outlives it.
class TreemapRenderer : public QWidget {
public:
    TreemapRenderer(NodeInteraction& interaction, QWidget* parent) : QWidget(parent), m_interaction(interaction) {}

    virtual void setInputs(const RendererInputs& inputs) = 0;
    // The hovered id changed elsewhere: repaint what shows it, never relayout.
    virtual void hoverChanged() { update(); }
    // What the view lacks when its zoom root leaves it nothing to draw; it then shows a plain note of
    // it in place of the content. None while there is something to draw.
    virtual std::optional<ZoomScope::Missing> missingContent() { return std::nullopt; }
    // The piece of the hovered node under the pointer, where the view draws that node in pieces (a
    // roll-up's categories); none where the pointer is over the node as a whole.
    virtual std::optional<NodePart> hoveredPart() { return std::nullopt; }

protected:
    NodeInteraction& interaction() const noexcept { return m_interaction; }

private:
    NodeInteraction& m_interaction;
};

using RendererFactory = std::function<std::unique_ptr<TreemapRenderer>(NodeInteraction&, QWidget* parent)>;

} // namespace quorvane::app
