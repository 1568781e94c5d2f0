#pragma once

#include <exception>
#include <string>

namespace quorvane {

// Base of every engine error: carries the localised, user-visible description.
class Error : public std::exception {
public:
    explicit Error(std::string description) : m_description(std::move(description)) {}
    const char* what() const noexcept override { return m_description.c_str(); }
    const std::string& description() const noexcept { return m_description; }

private:
    std::string m_description;
};

} // namespace quorvane
