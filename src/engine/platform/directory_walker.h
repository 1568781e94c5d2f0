#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/directory_prefetcher.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/mount_boundaries.h"

namespace quorvane::platform {

struct DirectoryWalkerOptions {
    // Also yield names starting with "." and descend into such folders.
    bool includeHidden = true;
    // Describe every item (one no-follow statx each). Without it only the directory entry's type
    // is known, and only entries of unknown type are stat'ed.
    bool readFacts = true;
    // Directory descriptors held open at once (at least 1). Deeper folders close their shallowest
    // ancestor and reopen it on the way back up: through ".." of its child, else from the nearest
    // open ancestor (or the root's path) in steps below PATH_MAX; identity checked either way.
    std::size_t maximumOpenDirectories = 48;
    // Threads that open, read and describe folders ahead of the walk (with readFacts only; 0:
    // the walk makes every system call itself). The items, their order and the errors reported
    // are the same either way; only the time differs. Ahead-read folders hold a bounded number of
    // entries, and only one descriptor (the root's) stays open.
    std::size_t prefetchWorkers = 0;
    // Entries (each folder counting one more) that may wait in folders read ahead.
    std::size_t prefetchEntryBudget = DirectoryPrefetcher::kDefaultEntryBudget;
    // Further read-ahead threads that run only while the others mostly wait for the disk (see
    // DirectoryPrefetcher), and how many waits per window of folders wake them (0: always).
    std::size_t prefetchSpareWorkers = 0;
    std::size_t prefetchSpareWakeWaits = DirectoryPrefetcher::kDefaultSpareWakeWaits;
    // Labels every item described (with readFacts), where its folder is read: with read-ahead
    // mostly on the reading threads (in folders up to DirectoryPrefetcher::kLabeledDepth deep), so
    // per-item work that needs only the item leaves the walk's thread. Read through label().
    EntryLabeler labelEntry = {};
    // Listings a count read just before (with read-ahead only; see DirectoryPrefetcher). Not owned.
    const CountedListings* countedListings = nullptr;
    // Mounts not to enter (see MountBoundaries): each is yielded, from the table alone, as a folder
    // of the mount's device with no other facts, and never described, opened or descended into, by
    // the walk or its read-ahead. Not owned.
    const MountBoundaries* mountBoundaries = nullptr;
};

// Iterative pre-order walk below one folder that never follows a symbolic link and never recurses
// on the stack. Every folder's entries are yielded before the next sibling of that folder; the
// order among siblings is the file system's. The current item stays valid until the next call of
// next(); paths are built in one reused buffer, and nothing else kept per folder holds a path, so
// memory grows with the number of folders on the way down, not with their paths' lengths. Paths
// may be far longer than PATH_MAX: every system call takes a name or a bounded relative path.
// A walk that runs out of memory throws std::bad_alloc from next() (never from a read-ahead thread).
//
//     DirectoryWalker walker(root, options, onError);
//     while (walker.next()) { use walker.path(), walker.depth(), walker.facts(); }
class DirectoryWalker {
public:
    // Called with the path and errno of a folder that cannot be opened or read, or of an item that
    // cannot be described; the walk then goes on with the next item.
    using ErrorHandler = std::function<void(std::string_view path, int error)>;

    DirectoryWalker(std::string_view rootPath, DirectoryWalkerOptions options, ErrorHandler onError = {});
    ~DirectoryWalker();
    DirectoryWalker(const DirectoryWalker&) = delete;
    DirectoryWalker& operator=(const DirectoryWalker&) = delete;

    // errno of opening the root folder, 0 when it opened. A failed root yields no item.
    int rootError() const { return m_rootError; }

    // Moves to the next item; false when the walk is over. Descends into the previous item first
    // when it was a folder whose descendants were not skipped.
    bool next();

    // Do not descend into the current folder.
    void skipDescendants() { m_descendPending = false; }

    // The current item: full path (root path + "/" + names), last component, depth below the root
    // (0 for a direct child of the root).
    const std::string& path() const { return m_path; }
    std::string_view name() const { return std::string_view(m_path).substr(m_nameOffset); }
    // The current item's folder: path() without its last "/" and name ("/" for an item in "/").
    std::string_view parentPath() const {
        return m_nameOffset > 1 ? std::string_view(m_path).substr(0, m_nameOffset - 1) : std::string_view("/");
    }
    std::int64_t depth() const { return static_cast<std::int64_t>(m_depth); }
    // Complete with readFacts; otherwise only `type` is known.
    const ItemFacts& facts() const { return m_facts; }
    // What labelEntry said of the current item; 0 without one.
    std::uint8_t label() const { return m_label; }
    bool isDirectory() const { return m_facts.type == ItemType::directory; }
    // The current item is one of the options' mount boundaries (facts: its type and device only).
    const MountBoundaries::Boundary* mountBoundary() const { return m_boundary; }
    // readlinkat of the current item: the raw bytes of a link, absent when it is none or unreadable.
    std::optional<std::string> readSymbolicLink() const;

    // Descriptors this walker holds open now (for tests of the bound).
    std::size_t openDirectoryCount() const;

private:
    struct Frame {
        int fd = -1;
        std::size_t pathLength = 0; // length of this folder's path in m_path
        std::vector<char> entries;  // the folder's raw directory records, read at open
        std::size_t position = 0;
        std::uint64_t device = 0; // identity, recorded when the descriptor is closed early
        std::uint64_t inode = 0;
        DirectoryPrefetcher::FolderPtr folder; // with read-ahead: the folder's listing
        bool holdsBoundaries = false;          // a mount boundary lies directly in it
    };

    bool openFrame(int parentFD, const char* name, std::size_t pathLength);
    int reopenFrame(std::size_t index, int childFD) const;
    void readEntries(Frame& frame);
    void enforceBudget();
    bool popFrame();
    bool nextAhead();
    void report(std::string_view path, int error);
    bool holdsBoundaries(std::size_t pathLength) const;
    void yieldBoundary(const MountBoundaries::Boundary& boundary);

    DirectoryWalkerOptions m_options;
    ErrorHandler m_onError;
    std::vector<Frame> m_frames; // reused: frames past m_depthCount keep their buffers
    std::size_t m_frameCount = 0;
    std::size_t m_firstOpen = 0; // frames below this index have closed descriptors
    std::vector<char> m_scratch;
    std::string m_path;
    std::size_t m_nameOffset = 0;
    std::size_t m_depth = 0;
    ItemFacts m_facts;
    std::uint8_t m_label = 0;
    const MountBoundaries::Boundary* m_boundary = nullptr;
    bool m_descendPending = false;
    int m_rootError = 0;
    std::unique_ptr<DirectoryPrefetcher> m_prefetcher;
};

} // namespace quorvane::platform
