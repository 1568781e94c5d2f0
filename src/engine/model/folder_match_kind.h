/*
 * Declares the kinds of folder match and their conversion to and from wire text.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvane {

enum class FolderMatchKind { exactDirectoryTree, containedExactTree, contentEquivalentDirectory, similarDirectory };

std::string_view toWire(FolderMatchKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, FolderMatchKind& value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::FolderMatchKind> {
    // Goes through toWire, so two kinds must never share a wire string or their hashes would
    // coincide.
    std::size_t operator()(quorvane::FolderMatchKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
