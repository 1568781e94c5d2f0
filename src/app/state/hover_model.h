#pragma once

#include <optional>
#include <string>

#include <QObject>

namespace quorvane::app {

// The node under the pointer. Kept apart from the workspace view model so that pointer movement
// re-renders only the views that show the hover, not everything bound to the view model.
class HoverModel : public QObject {
    Q_OBJECT

public:
    explicit HoverModel(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<std::string>& hoveredNodeID() const noexcept { return m_hoveredNodeID; }
    // Stores the value and notifies on every assignment, equal values included.
    void setHoveredNodeID(std::optional<std::string> nodeID);

signals:
    void changed();

private:
    std::optional<std::string> m_hoveredNodeID;
};

} // namespace quorvane::app
