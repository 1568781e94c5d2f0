#pragma once

#include <QSize>
#include <QWidget>

namespace quorvane::app {

class WorkspaceViewModel;

// Placeholder of the KPI rail: a plain widget until the rail itself lands.
class KPIRail final : public QWidget {
    Q_OBJECT

public:
    explicit KPIRail(WorkspaceViewModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {272, 360}; }
};

} // namespace quorvane::app
