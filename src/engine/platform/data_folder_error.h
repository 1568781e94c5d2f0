#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// A folder or file of the data folder could not be created: "<operation> '<path>': <system text>".
class DataFolderError : public Error {
public:
    DataFolderError(const std::string& operation, const std::string& path, int errorNumber);

    int errorNumber() const noexcept { return m_errorNumber; }
    const std::string& path() const noexcept { return m_path; }

private:
    std::string m_path;
    int m_errorNumber;
};

} // namespace quorvane
