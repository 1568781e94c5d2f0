/*
 * Declares the states a fingerprint can be in, with their conversion to and from wire text.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvane {

enum class FingerprintStatus {
    notRequested,
    structuralCandidate,
    verifyingContent,
    verified,
    changed,
    partial,
    inaccessible,
    nonComparable
};

std::string_view toWire(FingerprintStatus value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, FingerprintStatus& value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::FingerprintStatus> {
    // Hashes the wire text rather than the number, so reordering the cases together with their
    // table leaves the hash input unchanged.
    std::size_t operator()(quorvane::FingerprintStatus value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
