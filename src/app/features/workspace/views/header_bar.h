#pragma once

#include <memory>

#include <QSize>
#include <QWidget>

#include "app/services/settings_store.h"

namespace quorvane::app {

class WorkspaceViewModel;

// Placeholder of the window's header: a plain 72 high widget until the header itself lands.
class HeaderBar final : public QWidget {
    Q_OBJECT

public:
    HeaderBar(WorkspaceViewModel& model, std::shared_ptr<SettingsStore> settings, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {0, 72}; }
};

} // namespace quorvane::app
