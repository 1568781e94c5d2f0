#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// How the executor removes a plan's items: to the trash, to the trash with a symbolic link to the
// kept copy left in place, or for good.
enum class CleanupExecutionMethod { moveToTrash, replaceWithSymbolicLink, deletePermanently };

std::string_view toWire(CleanupExecutionMethod value) noexcept;
// Exact match only: same letter case and punctuation, no surrounding space.
bool fromWire(std::string_view wire, CleanupExecutionMethod& value) noexcept;
std::optional<CleanupExecutionMethod> cleanupExecutionMethod(std::string_view wire) noexcept;
// Every case in declaration order.
std::span<const CleanupExecutionMethod> allCleanupExecutionMethods() noexcept;

// The localised label.
std::string title(CleanupExecutionMethod value);
// True when the method cannot be undone from the trash.
bool isIrreversible(CleanupExecutionMethod value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupExecutionMethod> {
    std::size_t operator()(quorvane::CleanupExecutionMethod value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
