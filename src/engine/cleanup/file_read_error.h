#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// A file could not be opened or read for hashing: "read '<path>': <system text>". A path that is
// no longer a regular file (a FIFO or device swapped in) is unreadable, never waited on.
class FileReadError : public Error {
public:
    FileReadError(const std::string& path, int errorNumber);

    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_path;
    int m_errorNumber;
};

} // namespace quorvane
