#include "engine/platform/directory_prefetcher.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a folder below `rootFD` one component at a time, for paths too long for one call.
int openByComponents(int rootFD, const std::string& relative) {
    int current = -1;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string component = relative.substr(start, end - start);
        const int next = ::openat(current < 0 ? rootFD : current, component.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (current >= 0) {
            ::close(current);
        }
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
        start = end + 1;
    }
    if (current < 0) {
        errno = ENOENT;
    }
    return current;
}

} // namespace

struct DirectoryPrefetcher::Folder {
    enum class State { queued, reading, done, taken, dropped };

    std::vector<std::uint32_t> position;  // entry indices from the root: the walk's order
    std::uint64_t sequence = 0;           // creation order, for equal positions
    std::string path;
    int fd = -1;  // opened through the parent's descriptor while the parent was read
    std::vector<std::pair<std::size_t, int>> preopened;  // subfolders' descriptors, by entry index
    bool isRoot = false;
    std::uint64_t device = 0;  // the identity the parent's listing gave it
    std::uint64_t inode = 0;
    std::uint64_t ownDevice = 0;  // as found when opened
    State state = State::queued;
    bool dropWhenRead = false;
    PrefetchedFolder contents;
    // Subfolders queued for read-ahead, in entry order; entries [0, considered) were looked at.
    std::deque<std::pair<std::size_t, FolderPtr>> children;
    std::size_t considered = 0;
};

namespace {

bool laterInWalk(const DirectoryPrefetcher::FolderPtr& a, const DirectoryPrefetcher::FolderPtr& b);

} // namespace

DirectoryPrefetcher::DirectoryPrefetcher(int rootFD, std::string rootPath, std::size_t workers, bool includeHidden,
                                         std::size_t entryBudget)
    : m_rootFD(rootFD), m_rootPath(std::move(rootPath)), m_includeHidden(includeHidden),
      m_entryBudget(std::max<std::size_t>(entryBudget, 1)) {
    for (std::size_t i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { work(); });
    }
}

DirectoryPrefetcher::~DirectoryPrefetcher() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workerWake.notify_all();
    for (std::thread& t : m_workers) {
        t.join();
    }
    // Only folders still queued hold descriptors.
    for (const FolderPtr& folder : m_queue) {
        closeDescriptor(folder->fd);
    }
    ::close(m_rootFD);
}

const PrefetchedFolder& DirectoryPrefetcher::contents(const Folder& folder) const { return folder.contents; }

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::takeRoot() {
    auto root = std::make_shared<Folder>();
    root->path = m_rootPath;
    root->isRoot = true;
    root->state = Folder::State::reading;
    read(*root);
    std::lock_guard lock(m_mutex);
    root->state = Folder::State::taken;
    queueChildrenLocked(*root);
    wakeWorkerLocked();
    return root;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::childFor(Folder& parent, std::size_t index,
                                                             const std::string& path) {
    while (!parent.children.empty() && parent.children.front().first < index) {
        dropLocked(parent.children.front().second);
        parent.children.pop_front();
    }
    if (!parent.children.empty() && parent.children.front().first == index) {
        FolderPtr child = std::move(parent.children.front().second);
        parent.children.pop_front();
        return child;
    }
    // Never queued (another device, or not looked at yet): the walk reads it itself.
    parent.considered = std::max(parent.considered, index + 1);
    auto child = std::make_shared<Folder>();
    child->position = childPosition(parent, index);
    child->sequence = m_sequence++;
    child->path = path;
    const PrefetchedFolder::Entry& entry = parent.contents.entries[index];
    child->device = entry.facts.device;
    child->inode = entry.facts.inode;
    return child;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::take(Folder& parent, std::size_t index, const std::string& path) {
    std::unique_lock lock(m_mutex);
    FolderPtr child = childFor(parent, index, path);
    if (child->state == Folder::State::queued) {
        child->state = Folder::State::reading;
        lock.unlock();
        read(*child);
        lock.lock();
    } else {
        m_consumerWaiting = true;
        m_folderDone.wait(lock, [&] { return child->state == Folder::State::done; });
        m_consumerWaiting = false;
        m_waitingEntries -= cost(*child);
    }
    child->state = Folder::State::taken;
    queueChildrenLocked(parent);
    queueChildrenLocked(*child);
    wakeWorkerLocked();
    return child;
}

void DirectoryPrefetcher::release(Folder& folder) {
    std::lock_guard lock(m_mutex);
    for (auto& [index, child] : folder.children) {
        dropLocked(child);
    }
    folder.children.clear();
    for (auto& [index, fd] : folder.preopened) {
        closeDescriptor(fd);
    }
    folder.preopened.clear();
    wakeWorkerLocked();
}

void DirectoryPrefetcher::queueChildrenLocked(Folder& parent) {
    const std::vector<PrefetchedFolder::Entry>& entries = parent.contents.entries;
    while (parent.children.size() < kQueuedPerFolder && parent.considered < entries.size()) {
        const std::size_t index = parent.considered++;
        const PrefetchedFolder::Entry& entry = entries[index];
        if (entry.error != 0 || entry.facts.type != ItemType::directory || entry.facts.device != parent.ownDevice) {
            continue;
        }
        auto child = std::make_shared<Folder>();
        child->position = childPosition(parent, index);
        child->sequence = m_sequence++;
        if (!parent.preopened.empty() && parent.preopened.front().first == index) {
            child->fd = parent.preopened.front().second;
            parent.preopened.erase(parent.preopened.begin());
        }
        child->path.reserve(parent.path.size() + 1 + entry.nameLength);
        child->path = parent.path;
        child->path += '/';
        child->path.append(parent.contents.name(entry), entry.nameLength);
        child->device = entry.facts.device;
        child->inode = entry.facts.inode;
        parent.children.emplace_back(index, child);
        m_queue.push_back(std::move(child));
        std::push_heap(m_queue.begin(), m_queue.end(), laterInWalk);
    }
}

void DirectoryPrefetcher::dropLocked(const FolderPtr& folder) {
    std::vector<FolderPtr> pending{folder};
    while (!pending.empty()) {
        FolderPtr f = std::move(pending.back());
        pending.pop_back();
        switch (f->state) {
        case Folder::State::queued:
            f->state = Folder::State::dropped;  // the queue lets it go when it comes up
            closeDescriptor(f->fd);
            break;
        case Folder::State::reading:
            f->dropWhenRead = true;
            break;
        case Folder::State::done:
            m_waitingEntries -= cost(*f);
            f->state = Folder::State::dropped;
            f->contents = PrefetchedFolder{};
            for (auto& [index, fd] : f->preopened) {
                closeDescriptor(fd);
            }
            f->preopened.clear();
            for (auto& [index, child] : f->children) {
                pending.push_back(std::move(child));
            }
            f->children.clear();
            break;
        case Folder::State::taken:
        case Folder::State::dropped:
            break;
        }
    }
}

void DirectoryPrefetcher::completeLocked(const FolderPtr& folder) {
    if (folder->dropWhenRead) {
        for (auto& [index, fd] : folder->preopened) {
            closeDescriptor(fd);
        }
        folder->preopened.clear();
        folder->state = Folder::State::dropped;
        folder->contents = PrefetchedFolder{};
        return;
    }
    folder->state = Folder::State::done;
    m_waitingEntries += cost(*folder);
    queueChildrenLocked(*folder);
    if (m_consumerWaiting) {
        m_folderDone.notify_one();
    }
}

void DirectoryPrefetcher::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workerWake.wait(lock, [&] {
            return m_stop ||
                   (!m_queue.empty() &&
                    (m_waitingEntries < m_entryBudget || m_queue.front()->state != Folder::State::queued));
        });
        --m_idleWorkers;
        if (m_stop) {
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
        lock.unlock();
        read(*folder);
        lock.lock();
        completeLocked(folder);
        wakeWorkerLocked();
    }
}

int DirectoryPrefetcher::openFolder(const Folder& folder) const {
    const std::string relative = folder.path.substr(std::min(folder.path.size(), m_rootPath.size() + 1));
    const int fd = ::openat(m_rootFD, relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) {
        return openByComponents(m_rootFD, relative);
    }
    return fd;
}

void DirectoryPrefetcher::read(Folder& folder) {
    PrefetchedFolder& out = folder.contents;
    const bool byPath = !folder.isRoot && folder.fd < 0;
    int fd = folder.isRoot ? m_rootFD : folder.fd;
    if (folder.fd >= 0) {
        folder.fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
    if (byPath) {
        fd = openFolder(folder);
    }
    if (fd < 0) {
        out.openError = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.openError = errno;
    } else if (byPath && (static_cast<std::uint64_t>(st.st_dev) != folder.device ||
                          static_cast<std::uint64_t>(st.st_ino) != folder.inode)) {
        // Moved or replaced since its parent was read: not the folder the walk is in.
        out.openError = ESTALE;
    }
    if (out.openError != 0) {
        if (!folder.isRoot) {
            ::close(fd);
        }
        return;
    }
    folder.ownDevice = static_cast<std::uint64_t>(st.st_dev);

    std::vector<char> buffer(kReadBufferBytes);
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
    std::size_t wanted = kQueuedPerFolder;
    for (std::size_t i = 0; i < out.entries.size() && wanted > 0 && !m_stop.load(std::memory_order_relaxed); ++i) {
        const PrefetchedFolder::Entry& entry = out.entries[i];
        if (entry.error != 0 || entry.facts.type != ItemType::directory ||
            entry.facts.device != folder.ownDevice) {
            continue;
        }
        --wanted;
        if (m_preopened.fetch_add(1, std::memory_order_relaxed) >= kMaximumPreopened) {
            m_preopened.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
        const int child = ::openat(fd, out.name(entry), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            m_preopened.fetch_sub(1, std::memory_order_relaxed);
            continue;  // opened by path later, which reports the error if it stays
        }
        folder.preopened.emplace_back(i, child);
    }
    if (!folder.isRoot) {
        ::close(fd);
    }
}

void DirectoryPrefetcher::wakeWorkerLocked() {
    // One at a time: a woken worker that finds more to do wakes the next.
    if (m_idleWorkers > 0 && !m_queue.empty()) {
        m_workerWake.notify_one();
    }
}

void DirectoryPrefetcher::closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::size_t DirectoryPrefetcher::cost(const Folder& folder) { return folder.contents.entries.size() + 1; }

std::vector<std::uint32_t> DirectoryPrefetcher::childPosition(const Folder& parent, std::size_t index) {
    std::vector<std::uint32_t> position = parent.position;
    if (position.size() < kPositionLevels) {
        position.push_back(static_cast<std::uint32_t>(index));
    }
    return position;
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

} // namespace quorvane::platform
