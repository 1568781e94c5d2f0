#include "engine/platform/directory_prefetcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvane::platform {

namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Subfolders of one folder queued for read-ahead at a time.
constexpr std::size_t kQueuedPerFolder = 64;
// How often a long folder read looks whether the walk was abandoned.
constexpr std::size_t kStopCheckInterval = 256;
// Subfolder descriptors opened through their parent's while it is open, waiting in the queue.
constexpr int kMaximumPreopened = 64;
// The walk-order key keeps this many levels; deeper folders of one branch are read first come,
// first served (the order only steers the read-ahead, never the walk).
constexpr std::size_t kPositionLevels = 32;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A descriptor closed on every way out of a read, an exception included.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    ~OwnedDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

int openFolderBelow(int baseFD, std::string_view relative) noexcept {
    if (relative.empty()) {
        return ::openat(baseFD, ".", kFolderOpenFlags);
    }
    char step[PATH_MAX];
    int current = -1;
    while (!relative.empty()) {
        std::size_t length = relative.size();
        if (length >= sizeof step) {
            // As many whole components as one call takes.
            length = relative.rfind('/', sizeof step - 1);
            if (length == std::string_view::npos || length == 0) {
                if (current >= 0) {
                    ::close(current);
                }
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::memcpy(step, relative.data(), length);
        step[length] = '\0';
        const int next = ::openat(current >= 0 ? current : baseFD, step, kFolderOpenFlags);
        const int error = errno;
        if (current >= 0) {
            ::close(current);
        }
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
        relative.remove_prefix(std::min(relative.size(), length + 1));
    }
    return current;
}

struct DirectoryPrefetcher::Folder {
    enum class State : std::uint8_t { queued, reading, done, taken, dropped };

    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Where it lies: its entry in the parent's listing, which also holds its name. The path is
    // built from these only when the folder must be opened by it. The parent outlives every use:
    // it is the walk's (taken) or read ahead and not dropped, and dropping it drops this first.
    Folder* parent = nullptr; // null for the root
    std::uint32_t index = 0;
    State state = State::queued;
    bool dropWhenRead = false;
    bool failed = false;                 // a worker could not read it (out of memory): the walk reads it itself
    int fd = -1;                         // opened through the parent's descriptor while the parent was read
    std::uint64_t sequence = 0;          // creation order, for equal positions
    std::vector<std::uint32_t> position; // entry indices from the root: the walk's order
    std::uint64_t device = 0;            // the identity the parent's listing gave it
    std::uint64_t inode = 0;
    std::uint64_t ownDevice = 0;                          // as found when opened
    std::vector<std::pair<std::uint32_t, int>> preopened; // subfolders' descriptors, by entry index
    PrefetchedFolder contents;
    // Subfolders queued for read-ahead, in entry order, as an owning singly linked list: a whole
    // subtree can be unlinked and freed one folder at a time. Entries [0, considered) were looked at.
    FolderPtr firstChild;
    Folder* lastChild = nullptr;
    FolderPtr nextSibling;
    std::size_t childCount = 0;
    std::size_t considered = 0;
};

DirectoryPrefetcher::Folder::~Folder() {
    if (fd >= 0) {
        ::close(fd);
    }
    for (const auto& [entry, descriptor] : preopened) {
        ::close(descriptor);
    }
    // A chain read thousands of levels ahead would end in as many nested destructor calls: take
    // the folders below apart in a loop instead, each one's children moving in front of its
    // remaining siblings. A folder someone else still holds keeps its children.
    FolderPtr rest = std::move(firstChild);
    while (rest) {
        if (rest->firstChild && rest.use_count() == 1) {
            rest->lastChild->nextSibling = std::move(rest->nextSibling);
            FolderPtr below = std::move(rest->firstChild);
            rest = std::move(below);
        } else {
            FolderPtr next = std::move(rest->nextSibling);
            rest = std::move(next);
        }
    }
}

namespace {

bool laterInWalk(const DirectoryPrefetcher::FolderPtr& a, const DirectoryPrefetcher::FolderPtr& b) {
    if (a->position != b->position) {
        return std::lexicographical_compare(b->position.begin(), b->position.end(), a->position.begin(),
                                            a->position.end());
    }
    return a->sequence > b->sequence;
}

} // namespace

DirectoryPrefetcher::DirectoryPrefetcher(int rootFD, std::string rootPath, std::size_t workers, bool includeHidden,
                                         std::size_t entryBudget)
    : m_rootFD(rootFD), m_rootPath(std::move(rootPath)), m_includeHidden(includeHidden),
      m_entryBudget(std::max<std::size_t>(entryBudget, 1)) {
    try {
        m_workers.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) {
            m_workers.emplace_back([this] { work(); });
        }
    } catch (const std::exception&) {
        // Fewer threads, or none, only means less read-ahead: the walk reads what no one did.
    }
}

DirectoryPrefetcher::~DirectoryPrefetcher() {
    stop();
    // Only folders still queued hold descriptors.
    for (const FolderPtr& folder : m_queue) {
        closeDescriptor(folder->fd);
    }
    ::close(m_rootFD);
}

void DirectoryPrefetcher::stop() noexcept {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workerWake.notify_all();
    for (std::thread& t : m_workers) {
        if (t.joinable()) {
            t.join();
        }
    }
}

const PrefetchedFolder& DirectoryPrefetcher::contents(const Folder& folder) const { return folder.contents; }

std::string DirectoryPrefetcher::relativePath(const Folder& folder) {
    std::size_t length = 0;
    for (const Folder* f = &folder; f->parent != nullptr; f = f->parent) {
        length += f->parent->contents.entries[f->index].nameLength + 1;
    }
    if (length == 0) {
        return {};
    }
    std::string path(length - 1, '/');
    std::size_t end = path.size();
    for (const Folder* f = &folder; f->parent != nullptr; f = f->parent) {
        const PrefetchedFolder::Entry& entry = f->parent->contents.entries[f->index];
        end -= entry.nameLength;
        std::memcpy(path.data() + end, f->parent->contents.name(entry), entry.nameLength);
        if (end > 0) {
            --end; // past the "/" before it
        }
    }
    return path;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::takeRoot() {
    auto root = std::make_shared<Folder>();
    root->state = Folder::State::reading;
    read(*root, std::string(), m_walkBuffer);
    std::lock_guard lock(m_mutex);
    root->state = Folder::State::taken;
    queueChildrenLocked(*root);
    wakeWorkerLocked();
    return root;
}

void DirectoryPrefetcher::attachLocked(Folder& parent, std::size_t index, Folder& child) noexcept {
    const PrefetchedFolder::Entry& entry = parent.contents.entries[index];
    child.parent = &parent;
    child.index = static_cast<std::uint32_t>(index);
    child.sequence = m_sequence++;
    child.device = entry.facts.device;
    child.inode = entry.facts.inode;
    // The descriptor opened for it while its parent was read, if any; those of subfolders the
    // walk went past are of no more use.
    while (!parent.preopened.empty() && parent.preopened.front().first <= index) {
        if (parent.preopened.front().first == index) {
            child.fd = parent.preopened.front().second;
        } else {
            closeDescriptor(parent.preopened.front().second);
        }
        parent.preopened.erase(parent.preopened.begin());
    }
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::childFor(Folder& parent, std::size_t index) {
    auto popFirst = [&parent] {
        FolderPtr first = std::move(parent.firstChild);
        parent.firstChild = std::move(first->nextSibling);
        if (!parent.firstChild) {
            parent.lastChild = nullptr;
        }
        --parent.childCount;
        return first;
    };
    while (parent.firstChild && parent.firstChild->index < index) {
        dropLocked(popFirst());
    }
    if (parent.firstChild && parent.firstChild->index == index) {
        return popFirst();
    }
    // Never queued (another device, or not looked at yet): the walk reads it itself.
    auto child = std::make_shared<Folder>();
    child->position = childPosition(parent, index);
    parent.considered = std::max(parent.considered, index + 1);
    attachLocked(parent, index, *child);
    return child;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::take(Folder& parent, std::size_t index) {
    std::unique_lock lock(m_mutex);
    FolderPtr child = childFor(parent, index);
    if (child->state == Folder::State::reading) {
        m_consumerWaiting = true;
        m_folderDone.wait(lock, [&] { return child->state == Folder::State::done; });
        m_consumerWaiting = false;
    }
    if (child->state == Folder::State::done) {
        m_waitingEntries -= cost(*child);
        if (child->failed) {
            // Its worker ran out of memory: read it here, where a failure reaches the caller.
            child->failed = false;
            child->state = Folder::State::queued;
        }
    }
    if (child->state == Folder::State::queued) {
        child->state = Folder::State::reading;
        lock.unlock();
        // The folders above it are the walk's own: their listings, and so its path, stay put.
        const std::string relative = child->fd < 0 ? relativePath(*child) : std::string();
        read(*child, relative, m_walkBuffer);
        lock.lock();
    }
    child->state = Folder::State::taken;
    queueChildrenLocked(parent);
    queueChildrenLocked(*child);
    wakeWorkerLocked();
    return child;
}

void DirectoryPrefetcher::release(Folder& folder) noexcept {
    std::lock_guard lock(m_mutex);
    folder.lastChild = nullptr;
    folder.childCount = 0;
    dropLocked(std::move(folder.firstChild));
    closePreopened(folder);
    wakeWorkerLocked();
}

void DirectoryPrefetcher::queueChildrenLocked(Folder& parent) noexcept {
    if (m_readAheadFailed) {
        return;
    }
    try {
        const std::vector<PrefetchedFolder::Entry>& entries = parent.contents.entries;
        while (parent.childCount < kQueuedPerFolder && parent.considered < entries.size()) {
            const std::size_t index = parent.considered;
            const PrefetchedFolder::Entry& entry = entries[index];
            if (entry.error != 0 || entry.facts.type != ItemType::directory || entry.facts.device != parent.ownDevice) {
                ++parent.considered;
                continue;
            }
            auto child = std::make_shared<Folder>();
            child->position = childPosition(parent, index);
            if (m_queue.size() == m_queue.capacity()) {
                m_queue.reserve(std::max<std::size_t>(64, 2 * m_queue.capacity()));
            }
            // Nothing below throws: the folder is queued and listed whole, or not at all.
            ++parent.considered;
            attachLocked(parent, index, *child);
            m_queue.push_back(child);
            std::push_heap(m_queue.begin(), m_queue.end(), laterInWalk);
            Folder* added = child.get();
            if (parent.lastChild != nullptr) {
                parent.lastChild->nextSibling = std::move(child);
            } else {
                parent.firstChild = std::move(child);
            }
            parent.lastChild = added;
            ++parent.childCount;
        }
    } catch (const std::exception&) {
        // Read-ahead only saves time: without memory for it the walk reads the rest itself.
        stopReadAheadLocked();
    }
}

void DirectoryPrefetcher::dropLocked(FolderPtr folders) noexcept {
    // `folders` is a list of siblings; the children of each dropped folder join its front, so a
    // whole subtree goes in one loop however deep it is.
    while (folders) {
        Folder& f = *folders;
        switch (f.state) {
        case Folder::State::queued:
            f.state = Folder::State::dropped; // the queue lets it go when it comes up
            closeDescriptor(f.fd);
            break;
        case Folder::State::reading:
            f.dropWhenRead = true;
            break;
        case Folder::State::done:
            m_waitingEntries -= cost(f);
            f.state = Folder::State::dropped;
            closePreopened(f);
            f.contents = PrefetchedFolder{};
            if (f.firstChild) {
                f.lastChild->nextSibling = std::move(f.nextSibling);
                f.lastChild = nullptr;
                f.childCount = 0;
                FolderPtr below = std::move(f.firstChild);
                folders = std::move(below);
                continue;
            }
            break;
        case Folder::State::taken:
        case Folder::State::dropped:
            break;
        }
        FolderPtr next = std::move(f.nextSibling);
        folders = std::move(next);
    }
}

void DirectoryPrefetcher::completeLocked(Folder& folder) noexcept {
    if (folder.dropWhenRead) {
        closePreopened(folder);
        folder.contents = PrefetchedFolder{};
        folder.state = Folder::State::dropped;
        return;
    }
    folder.state = Folder::State::done;
    m_waitingEntries += cost(folder);
    queueChildrenLocked(folder);
    if (m_consumerWaiting) {
        m_folderDone.notify_all();
    }
}

void DirectoryPrefetcher::failLocked(Folder& folder) noexcept {
    closeDescriptor(folder.fd);
    closePreopened(folder);
    folder.contents = PrefetchedFolder{};
    if (folder.dropWhenRead) {
        folder.state = Folder::State::dropped;
    } else {
        folder.failed = true;
        folder.state = Folder::State::done;
        m_waitingEntries += cost(folder);
    }
    stopReadAheadLocked();
    if (m_consumerWaiting) {
        m_folderDone.notify_all();
    }
}

void DirectoryPrefetcher::stopReadAheadLocked() noexcept {
    m_readAheadFailed = true;
    m_workerWake.notify_all();
}

void DirectoryPrefetcher::work() {
    std::vector<char> buffer;
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workerWake.wait(lock, [&] {
            return m_stop || m_readAheadFailed ||
                   (!m_queue.empty() &&
                    (m_waitingEntries < m_entryBudget || m_queue.front()->state != Folder::State::queued));
        });
        --m_idleWorkers;
        if (m_stop || m_readAheadFailed) {
            return;
        }
        std::pop_heap(m_queue.begin(), m_queue.end(), laterInWalk);
        FolderPtr folder = std::move(m_queue.back());
        m_queue.pop_back();
        if (folder->state != Folder::State::queued) {
            continue;
        }
        folder->state = Folder::State::reading;
        wakeWorkerLocked();
        bool finished = false;
        try {
            // Its path, when it has no descriptor, is built while the folders above cannot go.
            const std::string relative = folder->fd < 0 ? relativePath(*folder) : std::string();
            lock.unlock();
            read(*folder, relative, buffer);
            finished = true;
        } catch (...) {
            // Nothing leaves this thread: the walk learns of it from the folder and reads it itself.
        }
        if (!lock.owns_lock()) {
            lock.lock();
        }
        if (finished) {
            completeLocked(*folder);
        } else {
            failLocked(*folder);
        }
        wakeWorkerLocked();
    }
}

void DirectoryPrefetcher::read(Folder& folder, const std::string& relative, std::vector<char>& buffer) {
    PrefetchedFolder& out = folder.contents;
    const bool isRoot = folder.parent == nullptr;
    const bool byPath = !isRoot && folder.fd < 0;
    const int preopened = folder.fd;
    if (preopened >= 0) {
        folder.fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
    const OwnedDescriptor owned(isRoot ? -1 : byPath ? openFolderBelow(m_rootFD, relative) : preopened);
    const int fd = isRoot ? m_rootFD : owned.get();
    if (fd < 0) {
        out.openError = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.openError = errno;
        return;
    }
    if (byPath && (static_cast<std::uint64_t>(st.st_dev) != folder.device ||
                   static_cast<std::uint64_t>(st.st_ino) != folder.inode)) {
        // Moved or replaced since its parent was read: not the folder the walk is in.
        out.openError = ESTALE;
        return;
    }
    folder.ownDevice = static_cast<std::uint64_t>(st.st_dev);

    if (buffer.size() < kReadBufferBytes) {
        buffer.resize(kReadBufferBytes);
    }
    std::size_t sinceCheck = 0;
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.readError = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
            offset += record->d_reclen == 0 ? n : record->d_reclen;
            const char* name = record->d_name;
            if (isDotOrDotDot(name) || (!m_includeHidden && name[0] == '.')) {
                continue;
            }
            PrefetchedFolder::Entry entry;
            entry.nameOffset = static_cast<std::uint32_t>(out.names.size());
            entry.nameLength = static_cast<std::uint32_t>(std::strlen(name));
            out.names.insert(out.names.end(), name, name + entry.nameLength + 1);
            entry.error = statItem(fd, name, entry.facts);
            out.entries.push_back(entry);
            if (++sinceCheck == kStopCheckInterval) {
                sinceCheck = 0;
                if (m_stop.load(std::memory_order_relaxed)) {
                    break;
                }
            }
        }
        if (m_stop.load(std::memory_order_relaxed)) {
            break;
        }
    }
    // The first subfolders the queue will take open through this descriptor: no path look-up,
    // however deep the tree.
    auto wanted = [&](const PrefetchedFolder::Entry& entry) {
        return entry.error == 0 && entry.facts.type == ItemType::directory && entry.facts.device == folder.ownDevice;
    };
    std::size_t subfolders = 0;
    for (std::size_t i = 0; i < out.entries.size() && subfolders < kQueuedPerFolder; ++i) {
        if (wanted(out.entries[i])) {
            ++subfolders;
        }
    }
    folder.preopened.reserve(subfolders);
    for (std::size_t i = 0; subfolders > 0 && i < out.entries.size(); ++i) {
        if (m_stop.load(std::memory_order_relaxed)) {
            break;
        }
        const PrefetchedFolder::Entry& entry = out.entries[i];
        if (!wanted(entry)) {
            continue;
        }
        --subfolders;
        if (m_preopened.fetch_add(1, std::memory_order_relaxed) >= kMaximumPreopened) {
            m_preopened.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
        const int child = ::openat(fd, out.name(entry), kFolderOpenFlags);
        if (child < 0) {
            m_preopened.fetch_sub(1, std::memory_order_relaxed);
            continue; // opened by path later, which reports the error if it stays
        }
        folder.preopened.emplace_back(static_cast<std::uint32_t>(i), child);
    }
}

void DirectoryPrefetcher::wakeWorkerLocked() noexcept {
    // One at a time: a woken worker that finds more to do wakes the next.
    if (m_idleWorkers > 0 && !m_queue.empty()) {
        m_workerWake.notify_one();
    }
}

void DirectoryPrefetcher::closeDescriptor(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
}

void DirectoryPrefetcher::closePreopened(Folder& folder) noexcept {
    for (auto& [index, fd] : folder.preopened) {
        closeDescriptor(fd);
    }
    std::vector<std::pair<std::uint32_t, int>>().swap(folder.preopened);
}

std::size_t DirectoryPrefetcher::cost(const Folder& folder) { return folder.contents.entries.size() + 1; }

std::vector<std::uint32_t> DirectoryPrefetcher::childPosition(const Folder& parent, std::size_t index) {
    std::vector<std::uint32_t> position;
    position.reserve(std::min(parent.position.size() + 1, kPositionLevels));
    position = parent.position;
    if (position.size() < kPositionLevels) {
        position.push_back(static_cast<std::uint32_t>(index));
    }
    return position;
}

} // namespace quorvane::platform
