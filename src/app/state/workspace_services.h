#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/launch_mode.h"
#include "app/services/app_data_locations.h"
#include "app/services/cleanup_runner.h"
#include "app/services/credential_store.h"
#include "app/services/folder_chooser.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/comparison_runner.h"
#include "app/state/scan_runner.h"
#include "engine/net/http_client.h"

namespace quorvane::app {

class AbstractUpdateInstaller;

// Everything the workspace reaches outside the process, handed in at creation so tests can put
// fakes in. Shared pointers, so background work may keep a service alive without the view model.
// The program builds the real ones in one place (realWorkspaceServices); the view model fills
// nothing in itself and reads no process state.
struct WorkspaceServices {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<ScopeAccess> scopeAccess;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<FolderChooser> folderChooser;
    AppDataLocations locations;
    // The scan engine; needed to scan.
    std::shared_ptr<ScanRunner> scanRunner = nullptr;
    // The launch options of the command line (view mode, preview, scan root), parsed once.
    LaunchMode launch{};
    // Runs the comparisons and folder diffs; needed to compare.
    std::shared_ptr<ComparisonRunner> comparisonRunner{};
    // The AI advisor's client; needed for advice.
    std::shared_ptr<HttpClient> http{};
    // The cleanup engine of the cleanup sheets; absent: the engine's own.
    std::shared_ptr<CleanupRunner> cleanupRunner{};
    // The update feed's base URL; empty: the window checks no feed (nothing is fetched or offered).
    std::string updateFeedBaseURL{};
    // Makes the window's update installer; absent: the program's own over `http`.
    std::function<std::unique_ptr<AbstractUpdateInstaller>()> makeUpdateInstaller{};
};

} // namespace quorvane::app
