#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::TextDiff {

// One line of a line diff.
struct Line {
    enum class Kind { unchanged, removed, added };

    std::int64_t id = 0; // position in the diff output, from 0
    Kind kind = Kind::unchanged;
    std::optional<int> leftNumber;  // 1-based; absent for added lines
    std::optional<int> rightNumber; // 1-based; absent for removed lines
    std::string text;               // without its separator; the left file's text when unchanged

    bool operator==(const Line&) const = default;
};

// The raw value equals the case name; exact and case-sensitive.
std::string_view toWire(Line::Kind value) noexcept;
bool fromWire(std::string_view wire, Line::Kind& value) noexcept;

} // namespace quorvane::TextDiff

template <>
struct std::hash<quorvane::TextDiff::Line::Kind> {
    std::size_t operator()(quorvane::TextDiff::Line::Kind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::TextDiff::toWire(value));
    }
};

template <>
struct std::hash<quorvane::TextDiff::Line> {
    std::size_t operator()(const quorvane::TextDiff::Line& line) const noexcept;
};
