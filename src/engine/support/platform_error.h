#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// A system call on a path failed: "<operation> '<path>': <system text>", keeping the errno.
class PlatformError : public Error {
public:
    PlatformError(const std::string& operation, const std::string& path, int errorNumber);

    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_path;
    int m_errorNumber;
};

} // namespace quorvane
