#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QSize>

#include "app/features/shared/renderer_inputs.h"
#include "app_core_fixture.h"

namespace quorvane::app::test {

// Hover, selection and zoom requests as the panel binds them, with a log of the writes.
class RecordingInteraction final : public NodeInteraction {
public:
    const std::optional<std::string>& hoveredNodeID() const override { return hovered; }
    void setHoveredNodeID(std::optional<std::string> id) override {
        hovered = std::move(id);
        ++hoverWrites;
        // The panel tells the renderer of every hover change at once, as the hover model notifies.
        if (notify) notify();
    }
    const std::optional<std::string>& selectedNodeID() const override { return selected; }
    void setSelectedNodeID(std::optional<std::string> id) override { selected = std::move(id); }
    void zoomInto(const std::string& id) override { zooms.push_back(id); }
    void zoomOut() override { ++zoomOuts; }

    std::optional<std::string> hovered;
    std::optional<std::string> selected;
    int hoverWrites = 0;
    std::vector<std::string> zooms;
    int zoomOuts = 0;
    std::function<void()> notify;
};

// A renderer shown offscreen over a RecordingInteraction that passes each hover change back to it, as
// the panel does; `extra` goes to the renderer's constructor after its parent.
template <typename Renderer>
struct MountedRenderer {
    RecordingInteraction interaction;
    std::unique_ptr<Renderer> view;

    template <typename... Extra>
    explicit MountedRenderer(const RendererInputs& inputs, QSize size = {620, 410}, const char* scheme = nullptr,
                             Extra&&... extra) {
        view = std::make_unique<Renderer>(interaction, nullptr, std::forward<Extra>(extra)...);
        interaction.notify = [this] { view->hoverChanged(); };
        if (scheme) view->setProperty("quorvaneColorScheme", QString::fromLatin1(scheme));
        view->resize(size);
        view->setInputs(inputs);
        view->show();
        QApplication::processEvents();
    }
    ~MountedRenderer() { interaction.notify = nullptr; }
    MountedRenderer(const MountedRenderer&) = delete;
    MountedRenderer& operator=(const MountedRenderer&) = delete;

    void move(QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view.get(), &event);
    }
};

// A double-click interval of 120 ms while it lives, so a single click commits soon.
class ShortDoubleClickInterval {
public:
    ShortDoubleClickInterval() : m_saved(QApplication::doubleClickInterval()) {
        QApplication::setDoubleClickInterval(120);
    }
    ~ShortDoubleClickInterval() { QApplication::setDoubleClickInterval(m_saved); }
    ShortDoubleClickInterval(const ShortDoubleClickInterval&) = delete;
    ShortDoubleClickInterval& operator=(const ShortDoubleClickInterval&) = delete;

private:
    int m_saved;
};

} // namespace quorvane::app::test
