#include "app/services/scope_access.h"

#include <unistd.h>

namespace quorvane::app {

bool FileSystemScopeAccess::start(const std::string& path) { return ::access(path.c_str(), R_OK | X_OK) == 0; }

void FileSystemScopeAccess::stop(const std::string&) {}

} // namespace quorvane::app
