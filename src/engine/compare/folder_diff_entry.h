#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/compare/file_integrity_verdict.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// One relative path of a folder diff: what lies there on each side and which copy to keep.
struct FolderDiffEntry {
    enum class Status { onlyLeft, onlyRight, identical, modified };
    enum class Recommendation { keepLeft, keepRight, undecided };

    std::string id;           // "diff-" + the status's raw value + "-" + relativePath
    std::string relativePath; // below the folder, "/"-separated, no leading "/"
    Status status = Status::onlyLeft;
    std::optional<std::int64_t> leftBytes; // absent without a left copy
    std::optional<std::int64_t> rightBytes;
    std::optional<Timestamp> leftModifiedAt;
    std::optional<Timestamp> rightModifiedAt;
    std::optional<FileIntegrityVerdict> leftIntegrity; // absent when not probed
    std::optional<FileIntegrityVerdict> rightIntegrity;
    Recommendation recommendation = Recommendation::undecided;
    std::string recommendationReason; // German; empty without a recommendation

    // rightBytes − leftBytes, an absent side counting 0 (saturating).
    std::int64_t byteDelta() const noexcept;

    static FolderDiffEntry fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const FolderDiffEntry&) const = default;
};

// Raw values equal the case names; exact and case-sensitive.
std::string_view toWire(FolderDiffEntry::Status value) noexcept;
bool fromWire(std::string_view wire, FolderDiffEntry::Status& value) noexcept;
std::span<const FolderDiffEntry::Status> allFolderDiffStatuses() noexcept;
// "Nur links", "Nur rechts", "Identisch", "Abweichend", looked up under the German text.
std::string title(FolderDiffEntry::Status value);

std::string_view toWire(FolderDiffEntry::Recommendation value) noexcept;
bool fromWire(std::string_view wire, FolderDiffEntry::Recommendation& value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::FolderDiffEntry> {
    std::size_t operator()(const quorvane::FolderDiffEntry& entry) const noexcept;
};
