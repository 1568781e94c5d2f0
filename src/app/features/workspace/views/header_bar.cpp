#include "app/features/workspace/views/header_bar.h"

namespace quorvane::app {

HeaderBar::HeaderBar(WorkspaceViewModel& /*model*/, std::shared_ptr<SettingsStore> /*settings*/, QWidget* parent)
    : QWidget(parent) {}

} // namespace quorvane::app
