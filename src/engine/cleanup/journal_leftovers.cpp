#include "engine/cleanup/journal_leftovers.h"

#include <algorithm>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/cleanup/journal_folder.h"

namespace quorvane::journalleftovers {

namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isTemporaryLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ".cleanup-" + a lower-case UUID + ".json." + six letters or digits: the temporary file a journal's
// atomic write makes (platform::atomicWriteFileAt), and nothing else.
bool isUnfinishedJournalWrite(std::string_view name) {
    constexpr std::string_view kUUIDShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    constexpr std::size_t kRandomLetters = 6;
    const std::string prefix = "." + std::string(journalfolder::kJournalPrefix);
    const std::string suffix = std::string(journalfolder::kJournalSuffix) + ".";
    if (name.size() != prefix.size() + kUUIDShape.size() + suffix.size() + kRandomLetters ||
        !name.starts_with(prefix)) {
        return false;
    }
    const std::string_view uuid = name.substr(prefix.size(), kUUIDShape.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (kUUIDShape[i] == '-' ? uuid[i] != '-' : !isLowerHex(uuid[i])) {
            return false;
        }
    }
    const std::string_view rest = name.substr(prefix.size() + kUUIDShape.size());
    return rest.starts_with(suffix) &&
           std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(suffix.size()), rest.end(), isTemporaryLetter);
}

} // namespace

void removeUnfinishedWrites(int folderFD) {
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat facts {};
        if (isUnfinishedJournalWrite(entry->d_name) &&
            ::fstatat(folderFD, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode)) {
            // Whatever stands there by now, unlinkat removes that name alone, never what a link leads to.
            ::unlinkat(folderFD, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

} // namespace quorvane::journalleftovers
