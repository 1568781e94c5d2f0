/*
 * Filters and counts the entries of a finished folder diff and converts the whole result to and
 * from JSON. Both queries walk the entry list afresh on each call, so they follow any change to
 * it.
 */
#include "engine/compare/folder_diff_result.h"

namespace quorvane {

std::vector<FolderDiffEntry> FolderDiffResult::entriesWith(FolderDiffEntry::Status status) const {
    std::vector<FolderDiffEntry> out;
    for (const FolderDiffEntry& entry : entries) {
        if (entry.status == status) {
            out.push_back(entry);
        }
    }
    return out;
}

std::map<FolderDiffEntry::Status, std::int64_t> FolderDiffResult::counts() const {
    // The map creates a missing key with 0 before the increment. Two modified entries and one
    // onlyLeft give {onlyLeft: 1, modified: 2}, ordered by the enum.
    std::map<FolderDiffEntry::Status, std::int64_t> out;
    for (const FolderDiffEntry& entry : entries) {
        ++out[entry.status];
    }
    return out;
}

FolderDiffResult FolderDiffResult::fromJson(const Json& json) {
    return FolderDiffResult{
        .leftRoot = required<std::string>(json, "leftRoot"),
        .rightRoot = required<std::string>(json, "rightRoot"),
        .entries = required<std::vector<FolderDiffEntry>>(json, "entries"),
        .comparedAt = required<Timestamp>(json, "comparedAt"),
        .wasTruncated = required<bool>(json, "wasTruncated"),
        .unreadableFolderCount = optional<std::int64_t>(json, "unreadableFolderCount").value_or(0),
    };
}

Json FolderDiffResult::toJson() const {
    Json json = Json::object();
    put(json, "leftRoot", leftRoot);
    put(json, "rightRoot", rightRoot);
    put(json, "entries", entries);
    put(json, "comparedAt", comparedAt);
    put(json, "wasTruncated", wasTruncated);
    // A count of 0 is left out of the JSON, and fromJson reads the missing key as 0 again, so the
    // value survives the round trip.
    if (unreadableFolderCount > 0) {
        put(json, "unreadableFolderCount", unreadableFolderCount);
    }
    return json;
}

} // namespace quorvane
