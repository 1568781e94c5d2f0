#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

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
