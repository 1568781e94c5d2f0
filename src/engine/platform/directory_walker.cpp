/*
 * Walks a folder tree in pre-order on an explicit stack of frames, one frame per folder on the way
 * down. Without read-ahead, next() steps through raw directory records that readEntries() loaded
 * in full; with it, nextAhead() steps through listings taken from the prefetcher. Both cut the
 * shared m_path back to the top frame's folder and append the item's name. A yielded folder is
 * only marked in m_descendPending and entered by the following call, so the caller can skip it in
 * between. Without read-ahead, enforceBudget() closes the shallowest descriptors and popFrame()
 * reopens them on the way up.
 */
#include "engine/platform/directory_walker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::platform {

namespace {

constexpr std::size_t kScratchBytes = 64 * 1024;
// A frame that held a huge folder gives its buffer back when the walk leaves it.
constexpr std::size_t kKeptEntryCapacity = 1024 * 1024;

// Records are taken apart by offset, with memcpy for the wider fields, because they lie in plain
// char buffers.
constexpr std::size_t kRecordLengthOffset = offsetof(struct dirent64, d_reclen);
constexpr std::size_t kPositionOffset = offsetof(struct dirent64, d_off);
constexpr std::size_t kTypeOffset = offsetof(struct dirent64, d_type);
constexpr std::size_t kNameOffset = offsetof(struct dirent64, d_name);

// next() stats entries of type DT_UNKNOWN instead of asking here, so it calls this only with a
// type the file system reported.
ItemType typeOfEntry(unsigned char type) {
    switch (type) {
    case DT_REG:
        return ItemType::regular;
    case DT_DIR:
        return ItemType::directory;
    case DT_LNK:
        return ItemType::symlink;
    case DT_UNKNOWN:
        return ItemType::unknown;
    default:
        return ItemType::other;
    }
}

// Each test runs only if the one before it found no terminator, so a short name is not read past
// its end; "..a" is an ordinary name.
bool isSelfOrParentEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// An inode number is unique only within its device, so both must match. A failed fstat counts as a
// different folder.
bool sameIdentity(int fd, std::uint64_t device, std::uint64_t inode) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device &&
           static_cast<std::uint64_t>(st.st_ino) == inode;
}

} // namespace

DirectoryWalker::DirectoryWalker(std::string_view rootPath, DirectoryWalkerOptions options, ErrorHandler onError)
    : m_options(options), m_onError(std::move(onError)), m_scratch(kScratchBytes) {
    if (m_options.maximumOpenDirectories == 0) {
        m_options.maximumOpenDirectories = 1;
    }
    std::string root(rootPath);
    // "/srv//" becomes "/srv", while a lone "/" stays.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    // The root may itself be a symbolic link: O_NOFOLLOW is absent here, unlike in openFrame().
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // m_frameCount stays 0, so the first next() returns false.
    if (fd < 0) {
        m_rootError = errno;
        report(root, m_rootError);
        return;
    }
    // The root "/" is kept as the empty prefix, so its children read "/name".
    m_path = root == "/" ? std::string() : root;
    if (m_options.prefetchWorkers > 0 && m_options.readFacts) {
        try {
            m_prefetcher = std::make_unique<DirectoryPrefetcher>(
                fd, m_path, m_options.prefetchWorkers, m_options.includeHidden, m_options.prefetchEntryBudget,
                m_options.labelEntry, m_options.prefetchSpareWorkers, m_options.prefetchSpareWakeWaits,
                m_options.countedListings, m_options.mountBoundaries);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // In this mode the frames' own fd stays -1; each frame holds a folder listing instead.
        m_frames.emplace_back();
        m_frames[0].pathLength = m_path.size();
        m_frames[0].folder = m_prefetcher->takeRoot();
        m_frameCount = 1;
        const PrefetchedFolder& contents = m_prefetcher->contents(*m_frames[0].folder);
        // m_rootError stays 0 here, since the root did open; a listing error goes only to the
        // handler.
        if (const int error = contents.openError != 0 ? contents.openError : contents.readError; error != 0) {
            report(m_path, error);
        }
        return;
    }
    // The destructor does not run for a constructor that throws, so the descriptor is closed by
    // hand.
    try {
        m_frames.emplace_back();
    } catch (...) {
        ::close(fd);
        throw;
    }
    m_frames[0].fd = fd;
    m_frames[0].pathLength = m_path.size();
    m_frames[0].holdsBoundaries = holdsBoundaries(m_path.size());
    m_frameCount = 1;
    readEntries(m_frames[0]);
}

DirectoryWalker::~DirectoryWalker() {
    if (m_prefetcher) {
        // The workers stop first; then the folders taken, and all read ahead below them, go in
        // any order (each subtree in a loop, however far the read-ahead ran).
        m_prefetcher->stop();
        m_frames.clear();
        return;
    }
    // Frames past m_frameCount were closed by popFrame(), and frames closed early hold -1.
    for (std::size_t i = 0; i < m_frameCount; ++i) {
        if (m_frames[i].fd >= 0) {
            ::close(m_frames[i].fd);
        }
    }
}

void DirectoryWalker::report(std::string_view path, int error) {
    if (m_onError) {
        m_onError(path.empty() ? std::string_view("/") : path, error);
    }
}

// Asked once per folder, so that next() looks up item paths only in folders that hold a boundary.
bool DirectoryWalker::holdsBoundaries(std::size_t pathLength) const {
    if (!m_options.mountBoundaries || m_options.mountBoundaries->empty()) {
        return false;
    }
    return m_options.mountBoundaries->holdsAny(pathLength == 0 ? std::string_view("/")
                                                               : std::string_view(m_path).substr(0, pathLength));
}

// Fills in the current item without any system call. Clearing m_descendPending is what keeps the
// walk out of the mount.
void DirectoryWalker::yieldBoundary(const MountBoundaries::Boundary& boundary) {
    m_facts = ItemFacts{};
    m_facts.type = ItemType::directory;
    m_facts.device = boundary.mount.device;
    m_label = 0;
    m_descendPending = false;
    m_boundary = &boundary;
}

// Loads the whole listing at once, so the descriptor may be closed before the entries are walked.
// clear() keeps the capacity of a reused frame.
void DirectoryWalker::readEntries(Frame& frame) {
    frame.entries.clear();
    frame.position = 0;
    for (;;) {
        const ssize_t n = ::getdents64(frame.fd, m_scratch.data(), m_scratch.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // What was read so far is still walked.
            report(std::string_view(m_path).substr(0, frame.pathLength), errno);
            return;
        }
        if (n == 0) {
            return;
        }
        frame.entries.insert(frame.entries.end(), m_scratch.data(), m_scratch.data() + n);
        std::int64_t lastOffset = 0;
        // Steps through the batch to find the d_off of its last record. Lengths 24, 32 and 24 give
        // offsets 0, 24 and 56, ending at 80. A zero length would loop forever, so it jumps to the
        // end.
        for (ssize_t offset = 0; offset < n;) {
            const char* record = m_scratch.data() + offset;
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, record + kRecordLengthOffset, sizeof recordLength);
            std::memcpy(&lastOffset, record + kPositionOffset, sizeof lastOffset);
            offset += recordLength == 0 ? n : recordLength;
        }
        // Skips the further getdents64 call when the last position already marks the end.
        if (listingEnded(lastOffset)) {
            return;
        }
    }
}

// Enters the folder just yielded; m_path must still hold its path, which the error report uses. On
// failure no frame is pushed, and the walk goes on with the next sibling.
bool DirectoryWalker::openFrame(int parentFD, const char* name, std::size_t pathLength) {
    // Growing comes first: if it throws, no descriptor is open yet, and it would invalidate a
    // Frame reference taken earlier.
    if (m_frameCount == m_frames.size()) {
        m_frames.emplace_back();
    }
    // O_NOFOLLOW makes the open fail if the folder was replaced by a link since it was described.
    const int fd = ::openat(parentFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        report(m_path, errno);
        return false;
    }
    Frame& frame = m_frames[m_frameCount++];
    frame.fd = fd;
    frame.pathLength = pathLength;
    frame.device = 0; // recorded if the descriptor is closed early; a reused frame's is stale
    frame.inode = 0;
    frame.holdsBoundaries = holdsBoundaries(pathLength);
    readEntries(frame);
    enforceBudget();
    return true;
}

// Closes from the shallowest frame down, but never the top one. With a bound of 2 and three open
// frames, 3 - 0 > 2 closes frame 0; then 3 - 1 = 2 ends the loop.
void DirectoryWalker::enforceBudget() {
    while (m_frameCount - m_firstOpen > m_options.maximumOpenDirectories && m_firstOpen + 1 < m_frameCount) {
        Frame& frame = m_frames[m_firstOpen];
        // The descriptor can already be -1 here: popFrame() lowers m_firstOpen even to a parent it
        // failed to reopen.
        if (frame.fd >= 0) {
            // Its entries are already in memory; only the identity is needed to reopen it later.
            struct stat st {};
            if (::fstat(frame.fd, &st) == 0) {
                frame.device = static_cast<std::uint64_t>(st.st_dev);
                frame.inode = static_cast<std::uint64_t>(st.st_ino);
            }
            ::close(frame.fd);
            frame.fd = -1;
        }
        ++m_firstOpen;
    }
}

// Returns a new descriptor for a frame closed early, or -1 with errno set. The caller stores it;
// the frame itself is not changed.
int DirectoryWalker::reopenFrame(std::size_t index, int childFD) const {
    const Frame& frame = m_frames[index];
    if (childFD >= 0) {
        // ".." follows the child's present place, so if the child was moved it names another
        // folder, which the identity check turns down.
        const int fd = ::openat(childFD, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && sameIdentity(fd, frame.device, frame.inode)) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // The child is gone, moved, or ".." leads elsewhere: go down again from the nearest ancestor
    // still open, or from the root's own path, in steps short enough for the system.
    std::size_t base = index;
    int baseFD = -1;
    // Ends at the nearest open ancestor, or with baseFD still -1 when none is open or index is 0.
    while (base > 0 && baseFD < 0) {
        baseFD = m_frames[--base].fd;
    }
    int rootFD = -1;
    if (baseFD < 0) {
        const std::string root =
            m_frames[0].pathLength == 0 ? std::string("/") : m_path.substr(0, m_frames[0].pathLength);
        rootFD = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFD < 0) {
            return -1;
        }
        // The root's path may lead to a different folder by now; continuing there would walk the
        // wrong tree.
        if (!sameIdentity(rootFD, m_frames[0].device, m_frames[0].inode)) {
            ::close(rootFD);
            errno = ESTALE;
            return -1;
        }
        if (index == 0) {
            return rootFD;
        }
        base = 0;
        baseFD = rootFD;
    }
    // The extra 1 skips the slash. From base "/srv" (length 4) to "/srv/a/b" (length 8), start is
    // 5 and the 3 characters "a/b" remain.
    const std::size_t start = m_frames[base].pathLength + 1;
    int fd = openFolderBelow(baseFD, std::string_view(m_path).substr(start, frame.pathLength - start));
    // Kept aside because the close calls below may overwrite errno, which popFrame() reports.
    int error = errno;
    if (fd >= 0 && !sameIdentity(fd, frame.device, frame.inode)) {
        ::close(fd);
        fd = -1;
        error = ESTALE;
    }
    if (rootFD >= 0) {
        ::close(rootFD);
    }
    errno = error;
    return fd;
}

// Leaves the top folder. The parent is reopened before the child is closed, because the quick way
// goes through the child's descriptor.
bool DirectoryWalker::popFrame() {
    const std::size_t top = m_frameCount - 1;
    Frame& child = m_frames[top];
    if (top > 0 && m_frames[top - 1].fd < 0) {
        // The parent was closed to stay within the descriptor bound. Reopen it now, even when
        // nothing of it is left to read, so that its own parent is again one ".." away.
        Frame& parent = m_frames[top - 1];
        parent.fd = reopenFrame(top - 1, child.fd);
        // A failure matters only if records remain. They are then dropped by moving position to
        // the end, so next() pops the parent too instead of working with descriptor -1.
        if (parent.fd < 0 && parent.position < parent.entries.size()) {
            report(std::string_view(m_path).substr(0, parent.pathLength), errno);
            parent.position = parent.entries.size();
        }
        m_firstOpen = std::min(m_firstOpen, top - 1);
    }
    if (child.fd >= 0) {
        ::close(child.fd);
        child.fd = -1;
    }
    // clear() would keep the memory; swapping with an empty vector frees it.
    if (child.entries.capacity() > kKeptEntryCapacity) {
        std::vector<char>().swap(child.entries);
    }
    --m_frameCount;
    // enforceBudget() subtracts m_firstOpen from m_frameCount unsigned, so it must not be the
    // larger.
    if (m_firstOpen > m_frameCount) {
        m_firstOpen = m_frameCount;
    }
    return m_frameCount > 0;
}

// The counterpart of next() for read-ahead: each listing is taken when its folder is entered and
// released when its last entry has been passed.
bool DirectoryWalker::nextAhead() {
    m_boundary = nullptr;
    if (m_descendPending) {
        m_descendPending = false;
        // Room first: a folder taken always lands in a frame, to be released from there.
        if (m_frameCount == m_frames.size()) {
            m_frames.emplace_back();
        }
        Frame& parent = m_frames[m_frameCount - 1];
        // position already points past the yielded entry: after entry 4 it is 5, so the folder to
        // take is at 4.
        DirectoryPrefetcher::FolderPtr folder = m_prefetcher->take(*parent.folder, parent.position - 1);
        const PrefetchedFolder& contents = m_prefetcher->contents(*folder);
        // A folder that did not open gets no frame. One that failed partway through reading keeps
        // its frame, and the entries it has are walked.
        if (const int error = contents.openError; error != 0) {
            m_prefetcher->release(*folder);
            folder.reset();
            report(m_path, error);
        } else {
            Frame& frame = m_frames[m_frameCount++];
            frame.folder = std::move(folder);
            frame.pathLength = m_path.size();
            frame.position = 0;
            if (contents.readError != 0) {
                report(m_path, contents.readError);
            }
        }
    }
    while (m_frameCount > 0) {
        Frame& top = m_frames[m_frameCount - 1];
        const PrefetchedFolder& contents = m_prefetcher->contents(*top.folder);
        if (top.position >= contents.entries.size()) {
            m_prefetcher->release(*top.folder);
            top.folder.reset();
            --m_frameCount;
            continue;
        }
        const PrefetchedFolder::Entry& entry = contents.entries[top.position++];
        // Drops the previous item, however deep it was. For folder "/srv" the name starts at 5;
        // for the root "/", kept as an empty prefix, at 1.
        m_path.resize(top.pathLength);
        m_path += '/';
        m_nameOffset = m_path.size();
        m_path.append(contents.name(entry), entry.nameLength);
        m_depth = m_frameCount - 1;
        if (entry.error != 0) {
            report(m_path, entry.error);
            continue;
        }
        // If the table has no boundary for this path, the entry is yielded with its own facts but
        // still not entered.
        if (entry.mountBoundary) {
            if (const MountBoundaries::Boundary* boundary = m_options.mountBoundaries->at(m_path)) {
                yieldBoundary(*boundary);
                return true;
            }
        }
        m_facts = entry.facts;
        // Uses the label made where the folder was read, else makes it here; 0 without a labeler.
        m_label = entry.labeled ? entry.label : m_options.labelEntry ? m_options.labelEntry(m_path, m_facts) : 0;
        m_descendPending = m_facts.type == ItemType::directory && !entry.mountBoundary;
        return true;
    }
    return false;
}

bool DirectoryWalker::next() {
    if (m_prefetcher) {
        return nextAhead();
    }
    m_boundary = nullptr;
    if (m_descendPending) {
        m_descendPending = false;
        // The top frame is still the yielded item's folder, and m_path still ends in its name.
        const int parentFD = m_frames[m_frameCount - 1].fd;
        openFrame(parentFD, m_path.c_str() + m_nameOffset, m_path.size());
    }
    while (m_frameCount > 0) {
        Frame& top = m_frames[m_frameCount - 1];
        if (top.position >= top.entries.size()) {
            popFrame();
            continue;
        }
        const char* record = top.entries.data() + top.position;
        unsigned short recordLength = 0;
        std::memcpy(&recordLength, record + kRecordLengthOffset, sizeof recordLength);
        const auto entryType = static_cast<unsigned char>(record[kTypeOffset]);
        const char* name = record + kNameOffset;
        // Advances before any filter, so every continue below makes progress. A zero length ends
        // the folder.
        top.position += recordLength == 0 ? top.entries.size() : recordLength;
        if (isSelfOrParentEntry(name) || (!m_options.includeHidden && name[0] == '.')) {
            continue;
        }
        m_path.resize(top.pathLength);
        m_path += '/';
        m_nameOffset = m_path.size();
        m_path += name;
        m_depth = m_frameCount - 1;
        // Looked up before statItem(), so that the mount is not touched.
        if (top.holdsBoundaries) {
            if (const MountBoundaries::Boundary* boundary = m_options.mountBoundaries->at(m_path)) {
                yieldBoundary(*boundary);
                return true;
            }
        }
        if (m_options.readFacts || entryType == DT_UNKNOWN) {
            const int error = statItem(top.fd, name, m_facts);
            if (error != 0) {
                if (m_options.readFacts) {
                    report(m_path, error);
                    continue;
                }
                // Counting needs no facts: the item still counts, as a leaf.
                m_facts = ItemFacts{};
            }
        } else {
            m_facts = ItemFacts{};
            m_facts.type = typeOfEntry(entryType);
        }
        m_label = m_options.labelEntry && m_options.readFacts ? m_options.labelEntry(m_path, m_facts) : 0;
        m_descendPending = m_facts.type == ItemType::directory;
        return true;
    }
    return false;
}

// Works because descent is put off until the next call: the top frame is still the folder holding
// the link.
std::optional<std::string> DirectoryWalker::readSymbolicLink() const {
    if (m_frameCount == 0 || m_facts.type != ItemType::symlink) {
        return std::nullopt;
    }
    if (m_prefetcher) {
        // For "/srv/a/link" and a root path length of 4, start is 5, and "a/link" is read relative
        // to the root's descriptor.
        const std::size_t start = std::min(m_nameOffset, m_prefetcher->rootPathLength() + 1);
        // Strictly less, because PATH_MAX includes the terminating null.
        if (m_path.size() - start < PATH_MAX) {
            return symbolicLinkDestinationAt(m_prefetcher->rootFD(), m_path.c_str() + start);
        }
        // Too long for one call: open the link's folder below the root in steps, read it there.
        const std::size_t folderLength = m_nameOffset > start ? m_nameOffset - start - 1 : 0;
        const int fd = openFolderBelow(m_prefetcher->rootFD(), std::string_view(m_path).substr(start, folderLength));
        if (fd < 0) {
            return std::nullopt;
        }
        std::optional<std::string> destination;
        try {
            destination = symbolicLinkDestinationAt(fd, m_path.c_str() + m_nameOffset);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        return destination;
    }
    return symbolicLinkDestinationAt(m_frames[m_frameCount - 1].fd, m_path.c_str() + m_nameOffset);
}

std::size_t DirectoryWalker::openDirectoryCount() const {
    if (m_prefetcher) {
        return 1;
    }
    std::size_t n = 0;
    // Counts real descriptors, since a frame at or above m_firstOpen may hold -1 after a failed
    // reopening.
    for (std::size_t i = 0; i < m_frameCount; ++i) {
        if (m_frames[i].fd >= 0) {
            ++n;
        }
    }
    return n;
}

} // namespace quorvane::platform
