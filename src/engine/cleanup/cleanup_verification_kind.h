#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorvane {

// How a prepared plan was verified. A probable-file action becomes an exactFile plan once prepared;
// advisories never become plans.
enum class CleanupVerificationKind { exactFile, exactDirectory, reclaimableDirectory };

std::string_view toWire(CleanupVerificationKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, CleanupVerificationKind& value) noexcept;
// The kind with this wire value; absent for any other text.
std::optional<CleanupVerificationKind> cleanupVerificationKind(std::string_view wire) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupVerificationKind> {
    std::size_t operator()(quorvane::CleanupVerificationKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
