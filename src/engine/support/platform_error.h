#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// The system's own text for an error number, as a PlatformError's description ends.
std::string systemErrorText(int errorNumber);

// A system call on a path failed: "<operation> '<path>': <system text>", keeping the operation, the
// path and the errno apart as well, so a reader can say it in its own words.
class PlatformError : public Error {
public:
    PlatformError(const std::string& operation, const std::string& path, int errorNumber);

    const std::string& operation() const noexcept { return m_operation; }
    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_operation;
    std::string m_path;
    int m_errorNumber;
};

} // namespace quorvane
