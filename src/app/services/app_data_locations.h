#pragma once

#include <string>

namespace quorvane::app {

// The application's places in the Quorvane data folder: $XDG_DATA_HOME/Quorvane when that variable
// holds an absolute path (an empty or relative value is ignored), else ~/.local/share/Quorvane.
// Naming them creates, tests or deletes nothing; whoever uses a place creates what it needs.
struct AppDataLocations {
    std::string scanDatabasePath;
    std::string contentHashCachePath;
    std::string applicationSupportDirectory = {};
    std::string cleanupJournalDirectory = {};

    // The places under the environment as it is now: "scan-index.sqlite", "content-hashes.sqlite"
    // and the folder "Cleanup Journals" in the data folder.
    static AppDataLocations current();
    // current(), computed once per process on first use.
    static const AppDataLocations& standard();
};

} // namespace quorvane::app
