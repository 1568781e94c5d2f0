#pragma once

#include <functional>
#include <string>

#include <QPoint>

#include "app/features/shared/node_context_menu_model.h"
#include "app/services/desktop_services.h"
#include "engine/model/scan_node.h"

class QMenu;
class QWidget;

namespace quorvane::app {

// The node's context menu, owned by `parent`; null when the node has no local item. The actions
// keep a reference to `desktop`, which must outlive the menu.
QMenu* makeNodeContextMenu(const ScanNode& node, DesktopServices& desktop,
                           const std::function<void(const std::string& path)>& onQuickLook, QWidget* parent,
                           const std::string& home = currentHomeFolder(),
                           const std::function<bool(const std::string&)>& exists = localItemExists);

// Pops the node's context menu up at the global position; shows nothing when the node has no
// local item. The menu deletes itself when it closes.
void showNodeContextMenu(const ScanNode& node, const QPoint& globalPos, DesktopServices& desktop,
                         const std::function<void(const std::string& path)>& onQuickLook, QWidget* parent);

} // namespace quorvane::app
