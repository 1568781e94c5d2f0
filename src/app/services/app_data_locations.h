#pragma once

#include <string>

namespace quorvane::app {

// The application's files in the Quorvane data folder. The folder itself is created only when a
// store opens its file.
struct AppDataLocations {
    std::string scanDatabasePath;
    std::string contentHashCachePath;

    // "scan-index.sqlite" and "content-hashes.sqlite" in the data folder, computed once.
    static const AppDataLocations& standard();
};

} // namespace quorvane::app
