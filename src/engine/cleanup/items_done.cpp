#include "engine/cleanup/items_done.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/support/unique_fd.h"
#include "engine/text/shown_text.h"

namespace quorvane::itemsdone {

using cleanuprecord::ReadRecord;
using cleanuprecord::RecordedPlanItem;
namespace trash_names = platform::trash_names;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The trashes a move into the trash chose from for an item of `path` on `device`, as the mover
// chooses them; none where the item's mount can no longer be told.
std::vector<std::string> trashesFor(const std::string& path, std::uint64_t device) {
    try {
        return platform::trashFoldersFor(path, device).folders;
    } catch (const std::exception&) {
        return {};
    }
}

// An item found in a trash: its path and name in files/, and the trash's files/ and info/, open
// while the lookup lives.
struct Trashed {
    std::string path;
    std::string name;
    int filesFD = -1;
    int infoFD = -1;
};

// The items of the trashes a settling looks into, by inode, each trash listed once.
class TrashLookup {
public:
    // Where the item (device and inode) lies in one of `trashes`, under files/ with its info/
    // record beside it; absent when it lies in none.
    std::optional<Trashed> find(const std::vector<std::string>& trashes, std::uint64_t device, std::uint64_t inode) {
        for (const std::string& trash : trashes) {
            Listing& listing = listed(trash);
            const auto [first, last] = listing.byInode.equal_range(inode);
            for (auto match = first; match != last; ++match) {
                struct stat facts {};
                struct stat info {};
                if (listing.files &&
                    ::fstatat(listing.files.get(), match->second.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                    facts.st_dev == device && facts.st_ino == inode && listing.info &&
                    ::fstatat(listing.info.get(), trash_names::infoNameOf(match->second).c_str(), &info,
                              AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode)) {
                    return Trashed{.path = trash_names::itemPathIn(trash, match->second),
                                   .name = match->second,
                                   .filesFD = listing.files.get(),
                                   .infoFD = listing.info.get()};
                }
            }
        }
        return std::nullopt;
    }

private:
    struct Listing {
        UniqueFd files;
        UniqueFd info;
        std::unordered_multimap<std::uint64_t, std::string> byInode;
    };
    Listing& listed(const std::string& trash) {
        auto found = m_listings.find(trash);
        if (found != m_listings.end()) {
            return found->second;
        }
        Listing& listing = m_listings[trash];
        const UniqueFd folder(::open(trash.c_str(), kFolderFlags));
        if (!folder) {
            return listing;
        }
        listing.files = UniqueFd(::openat(folder.get(), trash_names::kFilesName, kFolderFlags));
        listing.info = UniqueFd(::openat(folder.get(), trash_names::kInfoName, kFolderFlags));
        const int listedFD = listing.files ? ::fcntl(listing.files.get(), F_DUPFD_CLOEXEC, 0) : -1;
        if (DIR* entries = listedFD >= 0 ? ::fdopendir(listedFD) : nullptr) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    listing.byInode.emplace(entry->d_ino, std::string(name));
                }
            }
            ::closedir(entries);
        } else if (listedFD >= 0) {
            ::close(listedFD);
        }
        return listing;
    }
    std::unordered_map<std::string, Listing> m_listings;
};

// Whether `folderFD` is the trash's files/ the run held (named in the record's head).
bool isHeldFiles(int folderFD, const ReadRecord& record) {
    struct stat facts {};
    return record.files && ::fstat(folderFD, &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_dev == static_cast<dev_t>(record.files->device) &&
           facts.st_ino == static_cast<ino_t>(record.files->inode);
}

// The trash a run emptied, opened from the folder its journal names (never from a path a record
// line gives): its files/ only when it is the one the run held, and its info/.
struct EmptiedTrash {
    UniqueFd files;
    UniqueFd info;
};
EmptiedTrash openEmptiedTrash(const std::string& trash, const ReadRecord& record) {
    EmptiedTrash out;
    std::string name;
    const UniqueFd parent = platform::openParentNoFollow(trash, name);
    const UniqueFd folder(parent ? ::openat(parent.get(), name.c_str(), kFolderFlags) : -1);
    UniqueFd files(folder ? ::openat(folder.get(), trash_names::kFilesName, kFolderFlags) : -1);
    if (!files || !isHeldFiles(files.get(), record)) {
        return out; // replaced since (or gone): nothing missing from it is the run's doing
    }
    out.files = std::move(files);
    out.info = UniqueFd(::openat(folder.get(), trash_names::kInfoName, kFolderFlags));
    return out;
}

// The items of a trash emptied, from `next` on, gone from the files/ the run held: each removed by
// the run, its .trashinfo removed too through that trash's own info/. Stops at the first still
// there (never taken up, or put back since).
Found findEmptied(const CleanupExecutionJournal& journal, const ReadRecord& record, std::size_t next,
                  std::vector<CleanupJournalEntry>& found) {
    Found out;
    const EmptiedTrash trash = openEmptiedTrash(journal.canonicalPath, record);
    const std::string prefix = trash_names::itemPathIn(journal.canonicalPath, "");
    for (std::size_t i = next; trash.files && i < record.plan.size(); ++i) {
        const RecordedPlanItem& item = record.plan[i];
        const std::string_view name = std::string_view(item.path).substr(std::min(prefix.size(), item.path.size()));
        struct stat facts {};
        if (!item.path.starts_with(prefix) || !trash_names::isSingleName(name) ||
            ::fstatat(trash.files.get(), std::string(name).c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT) {
            break;
        }
        if (trash.info) {
            ::unlinkat(trash.info.get(), trash_names::infoNameOf(name).c_str(), 0);
        }
        found.push_back(CleanupJournalEntry{.id = item.id,
                                            .originalPath = item.path,
                                            .trashedPath = std::nullopt,
                                            .symbolicLinkCreated = false,
                                            .errorMessage = std::nullopt,
                                            .keptOtherFileSystems = std::nullopt});
        ++out.count;
    }
    return out;
}

// Whether a link to `target` stands at `name` in `folderFD`.
bool linkStands(int folderFD, const std::string& name, const std::string& target) {
    std::string text(4096, '\0');
    const ssize_t length = ::readlinkat(folderFD, name.c_str(), text.data(), text.size());
    return length >= 0 && std::string_view(text.data(), static_cast<std::size_t>(length)) == target;
}

// A link run cut short between the move and the link: the item goes back from the trash under its
// name (never over what stands there now), or the entry says where it lies. Never counted as done.
void closeHalfLinked(int folderFD, const std::string& name, const Trashed& trashed, CleanupJournalEntry& entry) {
    platform::TrashedItem item{.path = trashed.path,
                               .name = trashed.name,
                               .filesFolder = UniqueFd(::fcntl(trashed.filesFD, F_DUPFD_CLOEXEC, 0)),
                               .infoFolder = UniqueFd(::fcntl(trashed.infoFD, F_DUPFD_CLOEXEC, 0))};
    try {
        platform::moveBackFromTrashAt(item, folderFD, name, entry.originalPath);
        entry.trashedPath.reset();
        entry.errorMessage = cleanuptexts::kInterruptedRestored;
    } catch (const std::exception&) {
        entry.errorMessage = cleanuptexts::kInterruptedPrefix + std::string(cleanuptexts::kHeldAsidePrefix) +
                             text::shownPath(trashed.path);
    }
}

} // namespace

Found find(const CleanupExecutionJournal& journal, const ReadRecord& record, std::size_t next,
           std::vector<CleanupJournalEntry>& found) {
    if (record.emptiesTrash) {
        return findEmptied(journal, record, next, found);
    }
    Found out;
    TrashLookup lookup;
    for (std::size_t i = next; i < record.plan.size(); ++i) {
        const RecordedPlanItem& item = record.plan[i];
        CleanupJournalEntry entry{.id = item.id,
                                  .originalPath = item.path,
                                  .trashedPath = std::nullopt,
                                  .symbolicLinkCreated = false,
                                  .errorMessage = std::nullopt,
                                  .keptOtherFileSystems = std::nullopt};
        std::string name;
        const UniqueFd folder = platform::openParentNoFollow(item.path, name);
        if (!folder) {
            break;
        }
        struct stat facts {};
        const bool present = ::fstatat(folder.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
        if (present && facts.st_dev == static_cast<dev_t>(item.device) &&
            facts.st_ino == static_cast<ino_t>(item.inode)) {
            break; // still in place: never taken up
        }
        const auto trashed =
            lookup.find(trashesFor(item.path, static_cast<std::uint64_t>(item.device)),
                        static_cast<std::uint64_t>(item.device), static_cast<std::uint64_t>(item.inode));
        if (!trashed) {
            break;
        }
        entry.trashedPath = trashed->path;
        if (journal.method == CleanupExecutionMethod::replaceWithSymbolicLink) {
            if (!present || !S_ISLNK(facts.st_mode) || !linkStands(folder.get(), name, journal.canonicalPath)) {
                closeHalfLinked(folder.get(), name, *trashed, entry);
                found.push_back(std::move(entry));
                ++out.count;
                out.stoppedHere = true; // the item the run was cut short on
                break;
            }
            entry.symbolicLinkCreated = true;
        }
        found.push_back(std::move(entry));
        ++out.count;
    }
    return out;
}

} // namespace quorvane::itemsdone
