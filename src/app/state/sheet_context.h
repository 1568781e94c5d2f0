#pragma once

#include <functional>

#include "app/core/worker_bridge.h"

namespace quorvane::app {

class ActionSelection;
class AdvisorModel;
class ComparisonSession;
class ScanSession;
struct WorkspaceServices;

// What a sheet reaches of the workspace, instead of the whole view model: the concerns it shows or
// follows, the services, the poster of results that arrive after it closed, and what the window
// does across several concerns. The router fills it once; each sheet takes what it uses.
struct SheetContext {
    ScanSession& scanSession;
    ActionSelection& actionSelection;
    ComparisonSession& comparisonSession;
    AdvisorModel& advisor;
    const WorkspaceServices& services;
    WorkerBridge::Poster poster;
    // Asks for two scopes and compares them as folders (the folder-diff sheet's new choice).
    std::function<void()> chooseFolderDiffScopes;
};

} // namespace quorvane::app
