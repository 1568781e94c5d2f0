#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// Structural verdict on one file: its signature bytes match its extension, do not, or cannot be checked.
enum class FileIntegrityVerdict { intact, damaged, unknown };

// The raw value equals the case name; exact and case-sensitive.
std::string_view toWire(FileIntegrityVerdict value) noexcept;
bool fromWire(std::string_view wire, FileIntegrityVerdict& value) noexcept;
// Every case in declaration order.
std::span<const FileIntegrityVerdict> allFileIntegrityVerdicts() noexcept;

// Localised user-visible name ("unversehrt", …), looked up under the German text.
std::string title(FileIntegrityVerdict value);

} // namespace quorvane

template <>
struct std::hash<quorvane::FileIntegrityVerdict> {
    std::size_t operator()(quorvane::FileIntegrityVerdict value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
