#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The kinds of folder whose space can be given back without losing user data.
enum class ReclaimableKind { trash, cache, temporary, buildArtifacts, logs };

// All cases in declaration order.
inline constexpr std::array<ReclaimableKind, 5> allReclaimableKinds{
    ReclaimableKind::trash, ReclaimableKind::cache, ReclaimableKind::temporary, ReclaimableKind::buildArtifacts,
    ReclaimableKind::logs};

// The raw value equals the case name ("buildArtifacts"); exact and case-sensitive.
std::string_view toWire(ReclaimableKind kind);
bool fromWire(std::string_view text, ReclaimableKind& out);
std::optional<ReclaimableKind> reclaimableKind(std::string_view rawValue);

// Localised short title ("Papierkorb", …), looked up under the German text.
std::string title(ReclaimableKind kind);
// Localised one-sentence explanation, looked up under the German text.
std::string explanation(ReclaimableKind kind);
// Symbol name; not localised.
std::string_view systemImage(ReclaimableKind kind);

} // namespace quorvane

template <>
struct std::hash<quorvane::ReclaimableKind> {
    std::size_t operator()(quorvane::ReclaimableKind kind) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(kind));
    }
};
