#include "engine/support/platform_error.h"

#include <cstring>

namespace quorvane {

std::string systemErrorText(int errorNumber) {
    char buffer[256] = {};
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text ? std::string(text) : std::string(buffer);
}

PlatformError::PlatformError(const std::string& operation, const std::string& path, int errorNumber)
    : Error(operation + " '" + path + "': " + systemErrorText(errorNumber)), m_operation(operation), m_path(path),
      m_errorNumber(errorNumber) {}

} // namespace quorvane
