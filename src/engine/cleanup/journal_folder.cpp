/*
 * Opens the journal folder under a shared lock for a run, and sorts the names in it into journals
 * and records by prefix and suffix. The lock belongs to the opened descriptor, so the caller must
 * keep the returned UniqueFd for as long as it writes.
 */
#include "engine/cleanup/journal_folder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/platform/atomic_write.h"
#include "engine/support/platform_error.h"

namespace quorvane::journalfolder {

UniqueFd openForRun(const std::string& journalDirectory) {
    try {
        platform::ensureFolder(journalDirectory);
    } catch (const std::exception& error) {
        throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
    }
    // Not through a link: journals are written only into the folder itself.
    UniqueFd folder(::open(journalDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        throw CleanupExecutionError::journalUnavailable(
            cleanupFailureText(PlatformError("open", journalDirectory, errno)));
    }
    // Tried without waiting: while another run holds its shared lock this fails at once, and the
    // stray files, which may be that run's, stay.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
        platform::removeStrayTemporaryFilesAt(folder.get(), kJournalPrefix, kJournalSuffix);
    }
    // Turns the lone lock into a shared one, or waits for one; a signal only restarts the wait.
    while (::flock(folder.get(), LOCK_SH) != 0 && errno == EINTR) {
    }
    return folder;
}

Listing list(int folderFD) {
    Listing out;
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    // The duplicate shares its read position with folderFD, so without the rewind a second listing
    // would start where the first ended. When fdopendir fails, the duplicate is still ours to
    // close.
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kJournalPrefix) && name.ends_with(kJournalSuffix)) {
                out.journals.emplace_back(name);
            } else if (name.starts_with(kJournalPrefix) && name.ends_with(cleanuprecord::kRecordSuffix)) {
                out.records.emplace(name);
            }
        }
        ::closedir(listing);
    } else if (listed >= 0) {
        ::close(listed);
    }
    std::sort(out.journals.begin(), out.journals.end());
    return out;
}

} // namespace quorvane::journalfolder
