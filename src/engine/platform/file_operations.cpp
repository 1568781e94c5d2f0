/*
 * Wraps symlink(2): an existing `at` is not replaced but fails, and failures throw with path and
 * errno.
 */
#include "engine/platform/file_operations.h"

#include <cerrno>
#include <unistd.h>

#include "engine/support/platform_error.h"

namespace quorvane::platform {

void createSymlink(const std::string& target, const std::string& at) {
    if (::symlink(target.c_str(), at.c_str()) != 0) {
        throw PlatformError("symlink", at, errno);
    }
}

} // namespace quorvane::platform
