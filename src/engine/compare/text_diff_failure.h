#pragma once

#include <cstddef>
#include <functional>

#include "engine/support/error.h"

namespace quorvane::TextDiff {

// Why two files cannot be compared line by line.
class Failure : public Error {
public:
    enum class Kind { notText, tooLarge };

    explicit Failure(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    bool operator==(const Failure& other) const noexcept { return m_kind == other.m_kind; }

    // The German default text of a case (also its lookup key).
    static const char* germanText(Kind kind) noexcept;

private:
    Kind m_kind;
};

} // namespace quorvane::TextDiff

template <>
struct std::hash<quorvane::TextDiff::Failure> {
    std::size_t operator()(const quorvane::TextDiff::Failure& failure) const noexcept {
        return std::hash<int>{}(static_cast<int>(failure.kind()));
    }
};
