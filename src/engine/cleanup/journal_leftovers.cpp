/*
 * Clears temporary files out of the journal folder by handing the platform's stray-file removal a
 * strict name test. The age limit is zero, so a file made a moment ago goes too: the name test and
 * the caller's lone lock are what keep other files and running writes out of it.
 */
#include "engine/cleanup/journal_leftovers.h"

#include <cstddef>
#include <string_view>

#include "engine/cleanup/journal_folder.h"
#include "engine/platform/atomic_write.h"

namespace quorvane::journalleftovers {

namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A journal's own name "cleanup-" + a lower-case UUID + ".json": what a journal's atomic write
// (platform::atomicWriteFileAt) decorates, and nothing else.
bool isJournalName(std::string_view name) {
    constexpr std::string_view kUUIDShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    const std::string_view prefix = journalfolder::kJournalPrefix;
    const std::string_view suffix = journalfolder::kJournalSuffix;
    // The length is settled first, 8 + 36 + 5 = 49 characters, so the middle part is exactly as
    // long as the shape and one index fits both.
    if (name.size() != prefix.size() + kUUIDShape.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view uuid = name.substr(prefix.size(), kUUIDShape.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (kUUIDShape[i] == '-' ? uuid[i] != '-' : !isLowerHex(uuid[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

void removeUnfinishedWrites(int folderFD) {
    platform::removeStrayTemporaryFilesAt(
        folderFD, journalfolder::kJournalPrefix, journalfolder::kJournalSuffix,
        platform::StrayTemporaryRule{.minimumAgeSeconds = 0, .nameAccepted = isJournalName});
}

} // namespace quorvane::journalleftovers
