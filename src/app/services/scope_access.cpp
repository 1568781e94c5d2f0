#include "app/services/scope_access.h"

#include "app/services/folder_listing.h"

#include <unistd.h>

namespace quorvane::app {

bool FileSystemScopeAccess::start(const std::string& path) {
    // Not asked of a network mount on the window's thread: one whose server stopped answering would
    // hold it. The scan finds out on its own thread.
    if (!path.empty() && path.front() == '/' && liesOnNetworkMount(path)) return true;
    return ::access(path.c_str(), R_OK | X_OK) == 0;
}

void FileSystemScopeAccess::stop(const std::string&) {}

} // namespace quorvane::app
