/*
 * Declares the fingerprint record with its JSON conversion, equality and hash; the default state
 * is a fingerprint not yet requested, with no hashes and zero coverage.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/model/fingerprint_status.h"
#include "engine/support/json.h"

namespace quorvane {

// The fingerprint of a folder tree and how far it is verified.
struct DirectoryFingerprint {
    std::string schema;
    FingerprintStatus status = FingerprintStatus::notRequested;
    std::optional<std::string> structureHash;
    std::optional<std::string> exactTreeHash;
    double coveragePercent = 0;

    static DirectoryFingerprint fromJson(const Json& json);
    Json toJson() const;

    // Compares every field, so a new field joins equality by itself but must be added to JSON by
    // hand.
    bool operator==(const DirectoryFingerprint&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::DirectoryFingerprint> {
    std::size_t operator()(const quorvane::DirectoryFingerprint& value) const noexcept;
};
