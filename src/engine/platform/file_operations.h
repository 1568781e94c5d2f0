#pragma once

#include <string>

namespace quorvane::platform {

// Creates a symbolic link at `at` holding `target` verbatim. Throws PlatformError
// ("symlink '<at>': ...").
void createSymlink(const std::string& target, const std::string& at);

} // namespace quorvane::platform
