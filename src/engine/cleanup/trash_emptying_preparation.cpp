#include "engine/cleanup/trash_emptying_preparation.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/removed_space_tally.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash_names.h"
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

// The items of an open files/ folder, each with its identity, in listing order, at most the bound,
// each measured into `space` from the same stat. A listing that fails refuses the trash.
void listAndMeasure(int filesFD, TrashContents& out, EmptiedSpace& space) {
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
        platform::ItemIdentity identity;
        platform::ItemFacts facts;
        if (platform::readItemIdentity(filesFD, entry->d_name, identity, facts) == 0) {
            out.items.push_back(ConfirmedTrashItem{.name = std::string(name), .identity = identity});
            space.add(name, facts);
        }
    }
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
        EmptiedSpace space(folder, info ? info.get() : -1);
        listAndMeasure(files.get(), contents, space);
        out.space = space.result();
        out.files = space.files();
    }
    return out;
}

} // namespace quorvane::emptyingpreparation
