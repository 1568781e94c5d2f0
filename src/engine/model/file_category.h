#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace quorvane {

enum class FileCategory {
    photos,
    video,
    audio,
    documents,
    archives,
    developer,
    applications,
    backups,
    system,
    other,
    freeSpace
};

std::string_view toWire(FileCategory value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, FileCategory& value) noexcept;
// Every case in declaration order.
std::span<const FileCategory> allFileCategories() noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::FileCategory> {
    std::size_t operator()(quorvane::FileCategory value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
