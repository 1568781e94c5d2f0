/*
 * Converts folder diff entries and their two enums to and from text and JSON, and hashes entries
 * for unordered containers. The enum functions work from the constant tables at the top. fromJson
 * and toJson use the same eleven keys, and the hash covers the fields that the defaulted equality
 * compares, so a new field needs a place in each of the three.
 */
#include "engine/compare/folder_diff_entry.h"

#include <array>

#include "engine/support/hash_combine.h"
#include "engine/support/saturating.h"
#include "engine/support/wire_enum.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

using Status = FolderDiffEntry::Status;
using Recommendation = FolderDiffEntry::Recommendation;

// Each text table follows the declaration order of its enum, since the lookups get nothing but the
// table and the value: Status::modified has the number 3 and its text stands at index 3. A new or
// moved enumerator needs the same change in the tables and in kAllStatuses.
constexpr std::array<std::string_view, 4> kStatusWire = {"onlyLeft", "onlyRight", "identical", "modified"};
constexpr std::array<std::string_view, 4> kStatusTitle = {"Nur links", "Nur rechts", "Identisch", "Abweichend"};
constexpr std::array<Status, 4> kAllStatuses = {Status::onlyLeft, Status::onlyRight, Status::identical,
                                                Status::modified};
constexpr std::array<std::string_view, 3> kRecommendationWire = {"keepLeft", "keepRight", "undecided"};

} // namespace

std::string_view toWire(Status value) noexcept { return wireName(kStatusWire, value); }
bool fromWire(std::string_view wire, Status& value) noexcept { return wireCase(kStatusWire, wire, value); }
std::span<const Status> allFolderDiffStatuses() noexcept { return kAllStatuses; }

std::string title(Status value) {
    const std::string_view german = wireName(kStatusTitle, value);
    return QVStrings::text(german, german);
}

std::string_view toWire(Recommendation value) noexcept { return wireName(kRecommendationWire, value); }
bool fromWire(std::string_view wire, Recommendation& value) noexcept {
    return wireCase(kRecommendationWire, wire, value);
}

// A file of 100 bytes found only on the left gives 0 − 100 = −100; one that grew from 100 to 300
// bytes gives 200. With no size on either side the result is 0.
std::int64_t FolderDiffEntry::byteDelta() const noexcept {
    return saturatingSub(rightBytes.value_or(0), leftBytes.value_or(0));
}

// The id is taken as stored, not rebuilt from status and relativePath, and the two are not checked
// against it.
FolderDiffEntry FolderDiffEntry::fromJson(const Json& json) {
    return FolderDiffEntry{
        .id = required<std::string>(json, "id"),
        .relativePath = required<std::string>(json, "relativePath"),
        .status = required<Status>(json, "status"),
        .leftBytes = optional<std::int64_t>(json, "leftBytes"),
        .rightBytes = optional<std::int64_t>(json, "rightBytes"),
        .leftModifiedAt = optional<Timestamp>(json, "leftModifiedAt"),
        .rightModifiedAt = optional<Timestamp>(json, "rightModifiedAt"),
        .leftIntegrity = optional<FileIntegrityVerdict>(json, "leftIntegrity"),
        .rightIntegrity = optional<FileIntegrityVerdict>(json, "rightIntegrity"),
        .recommendation = required<Recommendation>(json, "recommendation"),
        .recommendationReason = required<std::string>(json, "recommendationReason"),
    };
}

Json FolderDiffEntry::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "relativePath", relativePath);
    put(json, "status", status);
    putOptional(json, "leftBytes", leftBytes);
    putOptional(json, "rightBytes", rightBytes);
    putOptional(json, "leftModifiedAt", leftModifiedAt);
    putOptional(json, "rightModifiedAt", rightModifiedAt);
    putOptional(json, "leftIntegrity", leftIntegrity);
    putOptional(json, "rightIntegrity", rightIntegrity);
    put(json, "recommendation", recommendation);
    put(json, "recommendationReason", recommendationReason);
    return json;
}

} // namespace quorvane

// Fields are mixed in one after the other into a single seed, starting from the id. Equal entries
// must hash equally, so nothing may go in here that operator== ignores. Times enter through their
// seconds value, for which ofTime supplies the hasher.
std::size_t std::hash<quorvane::FolderDiffEntry>::operator()(const quorvane::FolderDiffEntry& entry) const noexcept {
    using quorvane::hashCombine;
    using quorvane::hashCombineOptional;
    const auto ofTime = [](const quorvane::Timestamp& t) { return std::hash<double>{}(t.secondsSince1970); };
    std::size_t seed = std::hash<std::string>{}(entry.id);
    hashCombine(seed, std::hash<std::string>{}(entry.relativePath));
    hashCombine(seed, static_cast<std::size_t>(entry.status));
    hashCombineOptional(seed, entry.leftBytes);
    hashCombineOptional(seed, entry.rightBytes);
    hashCombineOptional(seed, entry.leftModifiedAt, ofTime);
    hashCombineOptional(seed, entry.rightModifiedAt, ofTime);
    hashCombineOptional(seed, entry.leftIntegrity);
    hashCombineOptional(seed, entry.rightIntegrity);
    hashCombine(seed, static_cast<std::size_t>(entry.recommendation));
    hashCombine(seed, std::hash<std::string>{}(entry.recommendationReason));
    return seed;
}
