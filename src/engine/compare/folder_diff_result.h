#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/compare/folder_diff_entry.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The outcome of one folder diff.
struct FolderDiffResult {
    static constexpr std::size_t maximumEntries = 20000;

    std::string leftRoot;                 // canonical path of the left folder
    std::string rightRoot;                // canonical path of the right folder
    std::vector<FolderDiffEntry> entries; // ascending by relativePath (bytes); at most maximumEntries
    Timestamp comparedAt;                 // when the result was assembled, after the last entry
    bool wasTruncated = false;            // the diff stopped at the limit with paths left over
    // Folders below either root that could not be read; nothing below them is claimed one-sided.
    std::int64_t unreadableFolderCount = 0;

    // The entries of one status, in list order.
    std::vector<FolderDiffEntry> entriesWith(FolderDiffEntry::Status status) const;
    // Entries per status; a status without entries has no key.
    std::map<FolderDiffEntry::Status, std::int64_t> counts() const;

    static FolderDiffResult fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const FolderDiffResult&) const = default;
};

} // namespace quorvane
