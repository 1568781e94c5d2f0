#include "engine/scan/scan_walk.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/platform/processor_count.h"
#include "engine/platform/removal_space.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/scan/node_rules.h"
#include "engine/scan/visual_file_collector.h"
#include "engine/support/saturating.h"
#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane {

namespace {

// Progress every 256 accepted items: often enough for a lively display, rare enough that the
// callback costs nothing against the walk.
constexpr std::int64_t kProgressInterval = 256;

// Files with more than one name. Each takes its space once, at the first name the walk meets, as
// du reports it. For the reclaimable folders it also counts how many names of each lie inside the
// folder the walk is in: removing a folder frees a file's space only when every one of its links
// lies inside, so what the walk meets first decides nothing there. One entry per such file.
class LinkedFiles {
public:
    // True the first time a (device, inode) is offered. `folder` is the reclaimable folder the name
    // lies in, or -1.
    bool offer(const platform::ItemFacts& facts, std::int64_t allocatedBytes, std::int32_t folder) {
        const Identity key{facts.device, facts.inode};
        auto [it, first] = m_files.try_emplace(key);
        Entry& entry = it->second;
        if (first) {
            entry.allocated = allocatedBytes;
            entry.links = facts.links;
            entry.folder = folder;
        }
        if (folder >= 0 && folder == entry.folder) {
            ++entry.namesInFolder;
        } else {
            entry.outside = true;
            if (folder >= 0) m_otherFolders[key].push_back(folder);
        }
        return first;
    }

    // Adds to each folder the space of the files whose links all lie inside it (freed), and the
    // space of those with a name inside and a link elsewhere (kept by links).
    void settle(std::vector<std::int64_t>& freed, std::vector<std::int64_t>& kept) const {
        const auto add = [](std::vector<std::int64_t>& sums, std::int32_t folder, std::int64_t bytes) {
            const auto at = static_cast<std::size_t>(folder);
            if (folder >= 0 && at < sums.size()) sums[at] = saturatingAdd(sums[at], bytes);
        };
        for (const auto& [key, entry] : m_files) {
            if (entry.folder < 0 && !entry.outside) continue;
            if (!entry.outside && entry.namesInFolder >= entry.links) {
                add(freed, entry.folder, entry.allocated);
                continue;
            }
            add(kept, entry.folder, entry.allocated);
            if (const auto others = m_otherFolders.find(key); others != m_otherFolders.end()) {
                std::vector<std::int32_t> folders = others->second;
                std::sort(folders.begin(), folders.end());
                folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
                for (std::int32_t folder : folders) {
                    if (folder != entry.folder) add(kept, folder, entry.allocated);
                }
            }
        }
    }

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& i) const noexcept {
            return std::hash<std::uint64_t>{}(i.inode * 0x9e3779b97f4a7c15ULL ^ i.device);
        }
    };
    struct Entry {
        std::int64_t allocated = 0;
        std::uint32_t links = 0;
        std::uint32_t namesInFolder = 0; // names met inside `folder`
        std::int32_t folder = -1;        // the reclaimable folder of the first name, or -1
        bool outside = false;            // a name lies outside `folder`
    };
    std::unordered_map<Identity, Entry, IdentityHash> m_files;
    // The further folders holding a name of a file, for the rare file named in two of them.
    std::unordered_map<Identity, std::vector<std::int32_t>, IdentityHash> m_otherFolders;
};

// The reclaimable folder the walk is in (they do not nest), and what each one frees: the walk goes
// in pre-order, so the items inside one are those deeper than it that follow it.
class ReclaimableSpace {
public:
    // A root that is itself reclaimable holds everything, at index `rootIndex`.
    explicit ReclaimableSpace(std::optional<std::int32_t> rootIndex) {
        if (rootIndex) {
            m_folder = *rootIndex;
            m_depth = -1;
            // Made at their size (not grown from empty, which the optimiser misreads as an overflow).
            const auto size = static_cast<std::size_t>(*rootIndex) + 1;
            m_freed = std::vector<std::int64_t>(size, 0);
            m_kept = std::vector<std::int64_t>(size, 0);
            m_shared = std::vector<std::int64_t>(size, 0);
            m_compressed = std::vector<std::int64_t>(size, 0);
        }
    }

    std::int32_t folderAt(std::int64_t depth) {
        if (m_folder >= 0 && depth <= m_depth) m_folder = -1;
        return m_folder;
    }
    void enter(std::int32_t index, std::int64_t depth) {
        m_folder = index;
        m_depth = depth;
        grow(index);
    }
    // An item with one name only: its space goes with the folder it lies in, but for the blocks it
    // shares with other files and those stored compressed (a regular file on a volume that has them).
    void addSoleName(std::int32_t folder, std::int64_t allocatedBytes, const std::string& path,
                     const platform::ItemFacts& facts) {
        if (folder < 0) return;
        const auto at = static_cast<std::size_t>(folder);
        if (!facts.isRegularFile()) {
            m_freed[at] = saturatingAdd(m_freed[at], allocatedBytes);
            return;
        }
        const platform::FileRemovalSpace space = m_meter.measure(path, allocatedBytes, facts.device);
        m_freed[at] = saturatingAdd(m_freed[at], space.freedBytes);
        m_shared[at] = saturatingAdd(m_shared[at], space.keptBySharingBytes);
        m_compressed[at] = saturatingAdd(m_compressed[at], space.compressedBytes);
    }
    std::int64_t sharedAt(std::size_t at) const { return at < m_shared.size() ? m_shared[at] : 0; }
    std::int64_t compressedAt(std::size_t at) const { return at < m_compressed.size() ? m_compressed[at] : 0; }
    bool sawCompressed() const { return m_meter.sawCompressed(); }

    std::vector<std::int64_t>& freed() { return m_freed; }
    std::vector<std::int64_t>& kept() { return m_kept; }

private:
    void grow(std::int32_t index) {
        const auto size = static_cast<std::size_t>(index) + 1;
        if (m_freed.size() < size) {
            m_freed.resize(size, 0);
            m_kept.resize(size, 0);
            m_shared.resize(size, 0);
            m_compressed.resize(size, 0);
        }
    }

    std::int32_t m_folder = -1;
    std::int64_t m_depth = 0;
    std::vector<std::int64_t> m_freed;
    std::vector<std::int64_t> m_kept;
    std::vector<std::int64_t> m_shared;     // blocks shared with files elsewhere
    std::vector<std::int64_t> m_compressed; // blocks stored compressed
    // The files of reclaimable folders are asked, on volumes that share or compress blocks only.
    platform::RemovalSpaceMeter m_meter;
};

// Remembers the collector's bucket of the folder whose files the walk is offering, with its
// smallest kept file, so that a file the full bucket would refuse costs one comparison instead of
// a draft, a hash look-up and a pass over the bucket. Any insert invalidates it (insert may prune,
// which rebuilds every bucket).
class CollectorBucketCache {
public:
    // True when the collector would refuse a file of `allocatedBytes` in `parentPath`: its bucket
    // is full and holds no smaller file. Marks the drop as insert would.
    bool refuses(VisualFileCollector& collector, std::string_view parentPath, std::int64_t allocatedBytes) {
        if (!m_valid || m_parent != parentPath) {
            m_parent.assign(parentPath);
            const auto it = collector.filesByParent.find(m_parent);
            m_full = it != collector.filesByParent.end() &&
                     static_cast<std::int64_t>(it->second.size()) >= collector.perDirectoryLimit;
            m_smallest = 0;
            if (m_full) {
                m_smallest = it->second.empty() ? 0 : it->second.front().allocatedBytes;
                for (const FileDraft& kept : it->second) {
                    m_smallest = std::min(m_smallest, kept.allocatedBytes);
                }
            }
            m_valid = true;
        }
        // A full bucket replaces its smallest file only with a strictly larger one.
        if (m_full && (collector.perDirectoryLimit <= 0 || m_smallest >= allocatedBytes)) {
            collector.didDropFiles = true;
            return true;
        }
        return false;
    }
    void invalidate() { m_valid = false; }

private:
    bool m_valid = false;
    bool m_full = false;
    std::string m_parent;
    std::int64_t m_smallest = 0;
};

// Folder aggregates within the visual depth and budget, the file nodes kept for them, and the
// reclaimable folders among them.
class FolderCollector {
public:
    FolderCollector(WalkResult& out, const NativeScanOptions& options, std::optional<Timestamp> rootModified)
        : m_out(out), m_maxDepth(options.maximumVisualDepth),
          m_maxDirectories(static_cast<std::size_t>(options.maximumVisualDirectoryNodes)),
          m_rootComponentCount(static_cast<std::int64_t>(platform::pathComponentViews(out.rootPath).size())),
          m_ancestors(rootAggregate(out, rootModified)),
          m_deep(options.maximumVisualDepth,
                 static_cast<std::size_t>(
                     std::clamp<std::int64_t>(options.maximumVisualFileNodes, 0, kLargestFilesAtAnyDepth)),
                 out.referenceTime) {
        m_files.fileLimit = options.maximumVisualFileNodes;
        m_files.perDirectoryLimit = options.maximumChildrenPerDirectory;
    }

    // `inTrash`: the folder lies inside a trash (no reclaimable folder there: nothing in a trash is
    // removed on its own); `isTrash`: it is one, whatever its name.
    void addFolder(const WalkItem& item, bool inTrash, bool isTrash) {
        m_deep.reach(item.depth);
        DirectoryAggregate* parent = m_ancestors.parentOf(item.depth);
        countIn(parent);
        if (item.depth > m_maxDepth) {
            m_deep.add(item, FileCategory::other, parent != nullptr);
            return;
        }
        if (m_out.aggregates.size() > m_maxDirectories || !parent) {
            m_out.visualDrop = true;
            return;
        }
        DirectoryAggregate aggregate;
        aggregate.path = std::string(item.path);
        aggregate.parentPath = std::string(item.parentPath);
        aggregate.name = std::string(item.name);
        aggregate.depth = item.depth;
        aggregate.kind = item.kind;
        aggregate.modifiedAt = item.modifiedAt;
        aggregate.inTrash = inTrash || isTrash;
        auto [it, added] = m_out.aggregates.emplace(aggregate.path, std::move(aggregate));
        if (added) {
            m_out.aggregateOrder.push_back(&it->second);
        }
        m_ancestors.enter(it->second);
        // Only folders with an aggregate can become actions, so only they are kept.
        if (inTrash) {
            return;
        }
        if (const auto match =
                NativeFileScanner::reclaimableMatch(item.path, item.kind, m_rootComponentCount, isTrash)) {
            m_out.reclaimable.push_back(
                NativeFileScanner::ReclaimableFolder{std::string(item.path), std::string(item.name), *match});
        }
    }

    // A folder on another file system: a node of its own without size, never walked, where the
    // visual depth and budget keep one (the note counts it either way).
    void addOtherFileSystem(const WalkItem& item) {
        m_deep.reach(item.depth);
        DirectoryAggregate* parent = m_ancestors.parentOf(item.depth);
        countIn(parent);
        if (item.depth > m_maxDepth || !parent || m_out.aggregates.size() > m_maxDirectories) {
            return;
        }
        DirectoryAggregate aggregate;
        aggregate.path = std::string(item.path);
        aggregate.parentPath = std::string(item.parentPath);
        aggregate.name = std::string(item.name);
        aggregate.depth = item.depth;
        aggregate.kind = NodeKind::directory;
        aggregate.modifiedAt = item.modifiedAt;
        aggregate.otherFileSystem = true;
        auto [it, added] = m_out.aggregates.emplace(aggregate.path, std::move(aggregate));
        if (added) {
            m_out.aggregateOrder.push_back(&it->second);
        }
    }

    // This user's trash was met at `path`: the outermost reclaimable folder holding it, if any, is the
    // last one kept (nothing inside a kept folder is kept after it), and is only ever deleted for good.
    void noteTrashAt(std::string_view path) {
        if (m_out.reclaimable.empty()) {
            return;
        }
        NativeFileScanner::ReclaimableFolder& last = m_out.reclaimable.back();
        if (path.size() > last.path.size() && path.starts_with(last.path) &&
            (last.path == "/" || path[last.path.size()] == '/')) {
            last.holdsTrash = true;
        }
    }

    // A scope that is a trash, or its files/ folder, is its own reclaimable folder: emptying the
    // trash is what it offers. Walk order puts the root first.
    void addRootTrash(const std::string& rootName, std::string trashVolume) {
        if (const auto match =
                NativeFileScanner::reclaimableMatch(m_out.rootPath, NodeKind::directory, m_rootComponentCount, true)) {
            NativeFileScanner::ReclaimableFolder folder{m_out.rootPath, rootName, *match};
            folder.trashVolume = std::move(trashVolume);
            m_out.reclaimable.insert(m_out.reclaimable.begin(), std::move(folder));
        }
    }

    // An item of a trash's layout with its record lies in `layout`: a reclaimable folder that is that
    // layout's folder is a trash's place, never removed whole (the preparation refuses it).
    void noteTrashLayoutAt(std::string_view layout) {
        if (!m_out.reclaimable.empty() && m_out.reclaimable.back().path == layout) {
            m_out.reclaimable.back().isTrashLayout = true;
        }
    }

    void addFile(const WalkItem& item, FileCategory category, Timestamp now) {
        m_deep.reach(item.depth);
        DirectoryAggregate* parent = m_ancestors.parentOf(item.depth);
        countIn(parent);
        const bool isFile = item.kind == NodeKind::file;
        m_ancestors.add(item.logicalBytes, item.allocatedBytes, category, isFile ? 1 : 0,
                        isFile ? item.modifiedAt : std::nullopt, now);
        if (item.depth > m_maxDepth) {
            m_deep.add(item, category, parent != nullptr);
            return;
        }
        if (!parent) {
            m_out.visualDrop = true;
            return;
        }
        if (!m_bucketCache.refuses(m_files, item.parentPath, item.allocatedBytes)) {
            m_files.insert(FileDraft{std::string(item.path), std::string(item.parentPath), std::string(item.name),
                                     item.depth, item.kind, category, item.logicalBytes, item.allocatedBytes,
                                     item.modifiedAt});
            m_bucketCache.invalidate();
        }
    }

    void finish() {
        m_ancestors.finish();
        m_out.visualFiles = m_files.takeFinalizedFiles();
        m_out.visualDrop = m_out.visualDrop || m_files.reachedFileLimit;
        // The largest files below the visual depth join them, with the folders that lead to them.
        if (m_deep.finish(m_out.visualFiles, m_files.fileLimit, m_out.aggregates, m_out.aggregateOrder)) {
            m_out.visualDrop = true;
        }
        m_out.showsFilesBelowVisualDepth =
            std::any_of(m_out.visualFiles.begin(), m_out.visualFiles.end(),
                        [this](const FileDraft& file) { return file.depth > m_maxDepth; });
    }

private:
    // The item lies directly in the folder of `parent` (none when that folder has no aggregate): what
    // its node does not show of them, its roll-up names by number.
    static void countIn(DirectoryAggregate* parent) {
        if (parent) {
            ++parent->directItems;
        }
    }

    static DirectoryAggregate& rootAggregate(WalkResult& out, std::optional<Timestamp> rootModified) {
        auto [it, inserted] =
            out.aggregates.emplace(out.rootPath, DirectoryAggregate::root(out.rootPath, rootModified));
        (void)inserted;
        out.aggregateOrder.push_back(&it->second);
        return it->second;
    }

    WalkResult& m_out;
    std::int64_t m_maxDepth;
    std::size_t m_maxDirectories;
    std::int64_t m_rootComponentCount;
    AncestorAggregates m_ancestors;
    VisualFileCollector m_files;
    CollectorBucketCache m_bucketCache;
    DeepFileCollector m_deep;
};

// Where the walk stands against the trashes on its way: an item inside one is no duplicate input
// (a trashed copy is neither one to keep nor one to remove, and its live twin no copy of it). The
// walk goes in pre-order, so the items inside a trash are the ones deeper than it that follow it.
class TrashScope {
public:
    // Below a root that is or lies inside a trash, every item is inside.
    explicit TrashScope(bool rootInTrash) : m_inside(rootInTrash), m_depth(-1) {}

    bool inside(std::int64_t depth) {
        m_inside = m_inside && depth > m_depth;
        return m_inside;
    }
    void enter(std::int64_t depth) {
        m_inside = true;
        m_depth = depth;
    }

private:
    bool m_inside;
    std::int64_t m_depth; // of the trash the walk is in
};

NativeScanProgress walkProgress(const WalkResult& w, std::string hint) {
    return NativeScanProgress{.stage = NativeScanStage::enumerating,
                              .discoveredItems = w.acceptedItems,
                              .discoveredFiles = w.regularFiles,
                              .allocatedBytes = w.allocatedTotal,
                              .currentPathHint = std::move(hint),
                              .verifiedDuplicateGroups = std::nullopt,
                              .verifiedRedundantBytes = std::nullopt};
}

// The mounts below the root that the walk does not enter, from the mount table: none when it
// crosses into mounts, or without the root's device to tell them by.
platform::MountBoundaries mountBoundariesOf(const std::string& rootPath, const std::optional<RootValues>& rootValues,
                                            const NativeScanOptions& options) {
    if (options.crossMounts || !rootValues) {
        return {};
    }
    return platform::MountBoundaries::below(rootPath, rootValues->facts.device, platform::readMountTable());
}

// The walker's current item, a folder on another file system: a mount point named from the table
// has no facts of its own (not even a date), a subvolume those of its own stat.
WalkItem otherFileSystemItem(const platform::DirectoryWalker& walker) {
    return WalkItem{.path = walker.path(),
                    .name = walker.name(),
                    .parentPath = walker.parentPath(),
                    .depth = walker.depth(),
                    .kind = NodeKind::directory,
                    .facts = &walker.facts(),
                    .modifiedAt = walker.mountBoundary() ? std::nullopt : std::optional(walker.facts().modifiedAt()),
                    .logicalBytes = 0,
                    .allocatedBytes = 0};
}

// The volume a trash at a mount's top belongs to, by the name the application shows it under: the
// user knows that trash as the volume's, not by its folder's name ("0", ".Trash-1000"). Empty for
// any other trash.
std::string trashVolumeOf(const platform::KnownTrashes& trashes, const std::string& folder) {
    const auto top = trashes.mountTopOf(folder);
    struct stat facts {};
    if (!top || ::stat(folder.c_str(), &facts) != 0) {
        return {};
    }
    return platform::volumeName(static_cast<std::uint64_t>(facts.st_dev), *top);
}

// Whether the walk enters a trash at `item` (not inside one yet): true for this user's trash in use
// that its emptying can read (offered for emptying), false for one it cannot read or a trash's
// layout by the platform's rule (a folder inside which nothing is offered); absent for neither.
std::optional<bool> trashEnteredAt(const WalkItem& item, const platform::KnownTrashes& trashes,
                                   platform::TrashLayoutRecords& layoutRecords, FolderCollector& folders) {
    const bool isDirectory = item.facts->isDirectory();
    if (isDirectory && trashes.isTrashFolder(item.path, item.facts->device, item.facts->inode)) {
        folders.noteTrashAt(item.path);
        return platform::isReadableTrash(item.path);
    }
    switch (layoutRecords.partOf(item.parentPath, item.name, isDirectory)) {
    case platform::TrashLayoutPart::none:
        return std::nullopt;
    case platform::TrashLayoutPart::item:
        folders.noteTrashLayoutAt(platform::deletingLastPathComponent(item.parentPath));
        return false;
    case platform::TrashLayoutPart::trash:
        return false;
    }
    return std::nullopt;
}

std::string rootName(const std::string& rootPath) {
    const std::string_view last = platform::lastPathComponent(rootPath);
    return last.empty() ? rootPath : std::string(last);
}

// The walker as the scan reads: every item described, its category found by the thread that read
// its folder, mounts below the root named from `boundaries` (which outlives the walker).
platform::DirectoryWalkerOptions walkerOptionsFor(const NativeScanOptions& options, std::size_t prefetchWorkers,
                                                  const platform::CountedListings* countedListings,
                                                  const platform::MountBoundaries& boundaries) {
    platform::DirectoryWalkerOptions walkerOptions;
    walkerOptions.includeHidden = options.includeHidden;
    walkerOptions.readFacts = true;
    walkerOptions.prefetchWorkers = prefetchWorkers;
    walkerOptions.countedListings = countedListings;
    walkerOptions.mountBoundaries = &boundaries;
    // As many again for a cold cache: they sleep while the readers keep the processors busy.
    walkerOptions.prefetchSpareWorkers = prefetchWorkers;
    // The category needs only the item's path and kind: the thread that read its folder finds it.
    walkerOptions.labelEntry = [](std::string_view path, const platform::ItemFacts& facts) -> std::uint8_t {
        if (facts.isDirectory()) {
            return 0; // folders take no category of their own
        }
        // Only a folder's kind depends on its name (a package): a file's is its type alone.
        return static_cast<std::uint8_t>(
            NativeFileScanner::category(path, NativeFileScanner::nodeKind(facts.isSymbolicLink(), false, false)));
    };
    return walkerOptions;
}

// Where an item stands against the trashes: inside one (no duplicate input, no reclaimable
// folder), or the trash itself that its emptying offers.
struct TrashStanding {
    bool inTrash = false;
    bool isTrash = false;
};

// One walk's collectors and where it stands on its way: the walker hands each item to `take`, in
// pre-order; `finish` settles the reclaimable folders' space once every item was met.
class TreeWalk {
public:
    TreeWalk(WalkResult& out, const NativeScanOptions& options, std::optional<Timestamp> rootModified)
        : m_out(out), m_folders(out, options, rootModified),
          // Trashes by name and by identity: a linked data folder or a bind mount hides neither.
          m_trashes(platform::KnownTrashes::current()), m_rootTrash(m_trashes.enclosingTrash(out.rootPath)),
          m_trash(m_rootTrash.has_value()), m_rootIsTrash(rootStandsForTrash(m_rootTrash, out.rootPath)),
          // A trash scope is its own reclaimable folder, put first in the list after the walk: its
          // space is kept at index 0 from the start, the walk's folders after it.
          m_reclaimableSpace(m_rootIsTrash ? std::optional(kRootFolder) : std::nullopt),
          m_folderOffset(m_rootIsTrash ? 1 : 0), m_checkVolume(!options.crossMounts && out.rootValues.has_value()),
          m_rootDevice(out.rootValues ? out.rootValues->facts.device : 0) {
        m_out.scopeInTrash = m_rootTrash.has_value();
        if (m_out.scopeInTrash) m_out.aggregates.at(m_out.rootPath).inTrash = true;
    }

    // The walker's current item, counted, sized and handed to the collectors. False for one on
    // another file system, which is only named.
    bool take(platform::DirectoryWalker& walker) {
        const platform::ItemFacts& facts = walker.facts();
        // Another file system is not walked (like du -x): a folder there is named, without size.
        if (walker.mountBoundary() || (m_checkVolume && facts.device != m_rootDevice)) {
            if (facts.isDirectory()) {
                walker.skipDescendants();
                ++m_out.otherFileSystemFolders;
                m_folders.addOtherFileSystem(otherFileSystemItem(walker));
            }
            return false;
        }
        ++m_out.acceptedItems;
        WalkItem item{.path = walker.path(),
                      .name = walker.name(),
                      .parentPath = walker.parentPath(),
                      .depth = walker.depth(),
                      .kind = NativeFileScanner::nodeKind(facts, walker.name()),
                      .facts = &facts,
                      .modifiedAt = facts.modifiedAt(),
                      .logicalBytes = 0,
                      .allocatedBytes = 0};
        const std::int32_t reclaimableFolder = m_reclaimableSpace.folderAt(item.depth);
        if (!facts.isDirectory()) {
            size(item, walker.path(), reclaimableFolder);
        }
        const TrashStanding standing = placeAgainstTrashes(item, walker);
        if (facts.isDirectory()) {
            addFolder(item, standing, walker.path());
        } else {
            addFile(item, static_cast<FileCategory>(walker.label()));
        }
        return true;
    }

    void finish() {
        m_folders.finish();
        m_out.sawCompressedData = m_reclaimableSpace.sawCompressed();
        if (m_rootIsTrash) {
            m_folders.addRootTrash(rootName(m_rootTrash->folder), trashVolumeOf(m_trashes, m_rootTrash->folder));
        }
        // Walk order and the root trash first: the folders' indexes are their places in the list.
        m_linkedFiles.settle(m_reclaimableSpace.freed(), m_reclaimableSpace.kept());
        const std::size_t shift = m_rootIsTrash && m_out.reclaimable.front().path != m_out.rootPath ? 1 : 0;
        for (std::size_t i = 0; i < m_out.reclaimable.size(); ++i) {
            const std::size_t at = i + shift;
            if (at < m_reclaimableSpace.freed().size()) {
                NativeFileScanner::ReclaimableFolder& folder = m_out.reclaimable[i];
                folder.freedBytes = m_reclaimableSpace.freed()[at];
                folder.keptByLinksBytes = m_reclaimableSpace.kept()[at];
                folder.keptBySharedBlocksBytes = m_reclaimableSpace.sharedAt(at);
                folder.compressedBytes = m_reclaimableSpace.compressedAt(at);
            }
        }
    }

private:
    static constexpr std::int32_t kRootFolder = 0;

    // The trash's files/ as the scope stands for the trash: its emptying is what it offers.
    static bool rootStandsForTrash(const std::optional<platform::TrashPlace>& rootTrash, const std::string& rootPath) {
        return rootTrash && rootTrash->inUse &&
               (rootTrash->folder == rootPath || rootPath == platform::trash_names::filesFolderOf(rootTrash->folder)) &&
               platform::isReadableTrash(rootTrash->folder);
    }

    // A file's sizes. A further name of a file already met adds its logical size, never its space
    // again.
    void size(WalkItem& item, const std::string& path, std::int32_t reclaimableFolder) {
        const platform::ItemFacts& facts = *item.facts;
        item.logicalBytes = std::max<std::int64_t>(facts.size, 0);
        const std::int64_t space = std::max<std::int64_t>(facts.allocatedBytes, 0);
        if (facts.links <= 1) {
            item.allocatedBytes = space;
            m_reclaimableSpace.addSoleName(reclaimableFolder, space, path, facts);
        } else {
            item.allocatedBytes = m_linkedFiles.offer(facts, space, reclaimableFolder) ? space : 0;
        }
    }

    // Whether the item lies in a trash or is one; an item outside every trash is a duplicate input.
    TrashStanding placeAgainstTrashes(const WalkItem& item, platform::DirectoryWalker& walker) {
        TrashStanding standing{.inTrash = m_trash.inside(item.depth), .isTrash = false};
        if (standing.inTrash) {
            return standing;
        }
        if (const auto entered = trashEnteredAt(item, m_trashes, m_layoutRecords, m_folders)) {
            standing.inTrash = !*entered;
            standing.isTrash = *entered;
            m_trash.enter(item.depth);
            m_out.duplicateInputs.addTrashFolder(item);
        } else {
            const bool wantsTarget = item.kind == NodeKind::symlink && m_out.duplicateInputs.wantsLinkTarget();
            m_out.duplicateInputs.add(item, wantsTarget ? walker.readSymbolicLink() : std::nullopt);
        }
        return standing;
    }

    // A folder, and the reclaimable folder the walk is in from here when it is one.
    void addFolder(const WalkItem& item, TrashStanding standing, const std::string& path) {
        ++m_out.folderCount;
        const std::size_t reclaimableBefore = m_out.reclaimable.size();
        m_folders.addFolder(item, standing.inTrash, standing.isTrash);
        if (m_out.reclaimable.size() > reclaimableBefore) {
            if (standing.isTrash) {
                m_out.reclaimable.back().trashVolume = trashVolumeOf(m_trashes, path);
            }
            m_reclaimableSpace.enter(static_cast<std::int32_t>(reclaimableBefore) + m_folderOffset, item.depth);
        }
    }

    void addFile(const WalkItem& item, FileCategory category) {
        m_out.regularFiles += item.kind == NodeKind::file ? 1 : 0;
        m_out.allocatedTotal = saturatingAdd(m_out.allocatedTotal, item.allocatedBytes);
        m_folders.addFile(item, category, m_out.referenceTime);
    }

    WalkResult& m_out;
    FolderCollector m_folders;
    LinkedFiles m_linkedFiles;
    const platform::KnownTrashes m_trashes;
    const std::optional<platform::TrashPlace> m_rootTrash;
    // A trash's layout anywhere else (a former data folder's, another user's, a backup's): its items
    // are no copies either, though no system empties it for this user.
    platform::TrashLayoutRecords m_layoutRecords;
    TrashScope m_trash;
    const bool m_rootIsTrash;
    ReclaimableSpace m_reclaimableSpace;
    const std::int32_t m_folderOffset;
    const bool m_checkVolume;
    const std::uint64_t m_rootDevice;
};

} // namespace

WalkResult walk(const std::string& rootPath, const std::optional<RootValues>& rootValues,
                const NativeScanOptions& options, const NativeScanCancellation& cancellation,
                const NativeScanProgressHandler& progress, std::size_t prefetchWorkers, bool keepDuplicateInputs,
                const platform::CountedListings* countedListings) {
    const std::optional<Timestamp> rootModified =
        rootValues ? std::optional(rootValues->facts.modifiedAt()) : std::nullopt;
    WalkResult out;
    out.rootPath = rootPath;
    out.rootValues = rootValues;
    out.duplicateInputs = DuplicateInputs(options, rootPath, rootName(rootPath), rootModified,
                                          rootValues ? rootValues->volume.identifier : "volume", keepDuplicateInputs);

    const platform::MountBoundaries boundaries = mountBoundariesOf(rootPath, rootValues, options);
    std::optional<platform::DirectoryWalker> walking;
    walking.emplace(rootPath, walkerOptionsFor(options, prefetchWorkers, countedListings, boundaries),
                    [&out](std::string_view, int) { ++out.inaccessibleCount; });
    platform::DirectoryWalker& walker = *walking;
    if (walker.rootError() != 0) {
        throw NativeScanError(NativeScanError::Kind::rootIsInaccessible);
    }

    out.referenceTime = Timestamp::now();
    TreeWalk tree(out, options, rootModified);
    while (true) {
        cancellation.blockWhilePaused();
        if (!walker.next()) {
            break;
        }
        throwIfCancelled(cancellation);
        if (tree.take(walker) && progress && out.acceptedItems % kProgressInterval == 0) {
            progress(walkProgress(out, NativeFileScanner::pathHint(walker.path())));
        }
    }
    tree.finish();
    // The walk's readers end before the candidates are made, on as many threads as there are
    // processors: the memory the readers' threads gave back then serves the copies, which would
    // otherwise each take fresh pages, and no reader competes for a processor.
    walking.reset();
    out.duplicateInputs.finishWalk(platform::computeThreadCount());
    if (progress) {
        progress(walkProgress(out, NativeFileScanner::pathHint(rootPath)));
    }
    return out;
}

} // namespace quorvane
