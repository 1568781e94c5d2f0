#pragma once

#include <functional>

#include <QWidget>

#include "engine/support/timestamp.h"

namespace quorvane::app {

class WorkspaceViewModel;

// What the workspace's panel shows while a scan runs and nothing is visible yet: the scan theatre,
// made by the window's composition root.
class ScanTheaterSlot : public QWidget {
public:
    using QWidget::QWidget;

    // The clock of the theatre's animation (tests and reference images fix it).
    virtual void setClock(std::function<Timestamp()> clock) = 0;
};

using ScanTheaterFactory = std::function<ScanTheaterSlot*(WorkspaceViewModel& model, QWidget* parent)>;

} // namespace quorvane::app
