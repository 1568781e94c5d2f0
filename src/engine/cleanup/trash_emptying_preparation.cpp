#include "engine/cleanup/trash_emptying_preparation.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/removed_space_tally.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash_names.h"
#include "engine/support/parallel_for.h"
#include "engine/support/unique_fd.h"

namespace quorvane::emptyingpreparation {

namespace {

using Kind = CleanupPlanPreparationError::Kind;
namespace names = platform::trash_names;

CleanupPlanPreparationError unreadableTrash(std::string folder) {
    return CleanupPlanPreparationError(Kind::trashUnreadable, std::move(folder));
}

// The listing's measure of what goes: each item by the facts its listing read, its .trashinfo by one
// stat through info/, a folder walked whole. Paths are built in two reused buffers, and only for the
// measure of a file that may share blocks.
class EmptiedSpace {
public:
    EmptiedSpace(const std::string& folder, int infoFD)
        : m_itemPath(names::filesFolderOf(folder) + "/"), m_recordPath(names::infoFolderOf(folder) + "/"),
          m_itemPrefix(m_itemPath.size()), m_recordPrefix(m_recordPath.size()), m_infoFD(infoFD) {}

    void add(std::string_view name, const platform::ItemFacts& facts) {
        m_itemPath.resize(m_itemPrefix);
        m_itemPath.append(name);
        if (facts.isDirectory()) {
            m_files += removedspace::addFolder(m_tally, m_itemPath, facts.device);
        } else {
            m_tally.add(facts, m_itemPath);
            ++m_files;
        }
        if (m_infoFD < 0) return;
        m_recordPath.resize(m_recordPrefix);
        m_recordPath.append(name).append(names::kInfoSuffix);
        platform::ItemFacts record;
        // A record that is missing or cannot be described frees nothing the run could count on; a
        // folder under a record's name is never removed.
        if (platform::statItem(m_infoFD, m_recordPath.c_str() + m_recordPrefix, record) == 0) {
            m_tally.add(record, m_recordPath);
        }
    }

    void merge(const EmptiedSpace& other) {
        m_tally.merge(other.m_tally);
        m_files += other.m_files;
    }

    RemovedSpace result() const { return m_tally.result(); }
    std::int64_t files() const { return m_files; }

private:
    removedspace::SpaceTally m_tally;
    std::string m_itemPath;
    std::string m_recordPath;
    std::size_t m_itemPrefix;
    std::size_t m_recordPrefix;
    int m_infoFD;
    std::int64_t m_files = 0;
};

// The names of an open files/ folder, in listing order, at most the bound. A listing that fails
// refuses the trash.
void listNames(int filesFD, TrashContents& out) {
    const int listed = ::fcntl(filesFD, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) ::close(listed);
        throw unreadableTrash(names::filesFolderOf(out.folder));
    }
    const std::size_t bound = listingBound().load();
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            const int error = errno;
            ::closedir(listing);
            if (error != 0) throw unreadableTrash(names::filesFolderOf(out.folder));
            return;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (out.items.size() >= bound) {
            out.listedWhole = false;
            ::closedir(listing);
            return;
        }
        out.items.push_back(ConfirmedTrashItem{.name = std::string(name), .identity = {}});
    }
}

// Items described and measured by the thousand per worker: a stat costs microseconds, and a trash of
// a few items is measured on the caller's thread alone.
constexpr std::size_t kItemsPerWorker = 1024;
constexpr std::size_t kMaximumWorkers = 4;

// Each listed item's identity and its space (with its .trashinfo's) from one stat each, on up to
// four threads, each measuring a stretch of the list on its own; an item that vanished since the
// listing, or cannot be described, leaves the list. The measures are summed as if made in one.
EmptiedSpace describeItems(int filesFD, int infoFD, TrashContents& out) {
    std::vector<std::uint8_t> described(out.items.size(), 0);
    EmptiedSpace total(out.folder, infoFD);
    std::mutex totalMutex;
    parallelForRanges(out.items.size(), kItemsPerWorker, kMaximumWorkers, [&](std::size_t first, std::size_t last) {
        EmptiedSpace space(out.folder, infoFD);
        for (std::size_t i = first; i < last; ++i) {
            ConfirmedTrashItem& item = out.items[i];
            platform::ItemFacts facts;
            if (platform::readItemIdentity(filesFD, item.name.c_str(), item.identity, facts) == 0) {
                described[i] = 1;
                space.add(item.name, facts);
            }
        }
        const std::lock_guard lock(totalMutex);
        total.merge(space);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.items.size(); ++i) {
        if (described[i] != 0) {
            if (kept != i) out.items[kept] = std::move(out.items[i]);
            ++kept;
        }
    }
    out.items.resize(kept);
    return total;
}

// Read and searched: an item that cannot be described would stay unlisted, the trash half emptied.
bool readable(int trashFD, const char* sub) {
    return ::faccessat(trashFD, sub, R_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd openFolderIn(int folderFD, const char* name) {
    return UniqueFd(::openat(folderFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

std::atomic<std::size_t>& listingBound() {
    static std::atomic<std::size_t> bound{kMaximumTrashItems};
    return bound;
}

PreparedEmptying prepareEmptying(const std::string& folder, bool listItems, const std::string& pathHint) {
    PreparedEmptying out;
    TrashContents& contents = out.contents;
    contents.folder = folder;
    std::string name;
    const UniqueFd parent = platform::openParentNoFollow(folder, name);
    const UniqueFd trash = parent ? openFolderIn(parent.get(), name.c_str()) : UniqueFd();
    if (!trash || platform::readItemIdentity(trash.get(), "", contents.trash) != 0) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, pathHint);
    }
    const UniqueFd files = openFolderIn(trash.get(), names::kFilesName);
    if (!files || !readable(trash.get(), names::kFilesName) ||
        platform::readItemIdentity(files.get(), "", contents.files) != 0) {
        throw unreadableTrash(names::filesFolderOf(folder));
    }
    const UniqueFd info = openFolderIn(trash.get(), names::kInfoName);
    if (info) {
        platform::ItemIdentity identity;
        if (!readable(trash.get(), names::kInfoName) || platform::readItemIdentity(info.get(), "", identity) != 0) {
            throw unreadableTrash(names::infoFolderOf(folder));
        }
        contents.info = identity;
    } else if (errno != ENOENT) {
        throw unreadableTrash(names::infoFolderOf(folder));
    }
    if (listItems) {
        listNames(files.get(), contents);
        const EmptiedSpace space = describeItems(files.get(), info ? info.get() : -1, contents);
        out.space = space.result();
        out.files = space.files();
    }
    return out;
}

} // namespace quorvane::emptyingpreparation
