#pragma once

#include <exception>
#include <string>

namespace quorvane {

// Base of every engine error: carries the localised, user-visible description and, when a library
// reported the failure, that library's own words (English, for the log; never shown to the user).
class Error : public std::exception {
public:
    explicit Error(std::string description) : m_description(std::move(description)) {}
    Error(std::string description, std::string libraryDetail)
        : m_description(std::move(description)), m_libraryDetail(std::move(libraryDetail)) {}
    const char* what() const noexcept override { return m_description.c_str(); }
    const std::string& description() const noexcept { return m_description; }
    // Empty when no library spoke.
    const std::string& libraryDetail() const noexcept { return m_libraryDetail; }

private:
    std::string m_description;
    std::string m_libraryDetail{};
};

} // namespace quorvane
