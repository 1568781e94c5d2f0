#include "app/features/workspace/views/kpi_rail.h"

namespace quorvane::app {

KPIRail::KPIRail(WorkspaceViewModel& /*model*/, QWidget* parent) : QWidget(parent) {}

} // namespace quorvane::app
