#pragma once

#include <string>

#include "engine/support/platform_error.h"

namespace quorvane {

// A file could not be opened or read for hashing: "read '<path>': <system text>". A path that is
// no longer a regular file (a FIFO or device swapped in) is unreadable, never waited on.
class FileReadError : public PlatformError {
public:
    FileReadError(const std::string& path, int errorNumber) : PlatformError("read", path, errorNumber) {}
};

} // namespace quorvane
