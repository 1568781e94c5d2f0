#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/folder_tree_hashing.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/duplicates/canonical_hasher.h"
#include "engine/duplicates/hash_io.h"
#include "engine/duplicates/identity_key.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/saturating.h"
#include "engine/support/unicode.h"
#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::ExactDirectoryAnalyzer {

namespace {

bool isFolder(NodeKind kind) { return kind == NodeKind::directory || kind == NodeKind::package; }

TreeMetrics leafMetrics(const DirectoryFingerprintEntry& entry) {
    switch (entry.kind) {
    case NodeKind::file:
        return {entry.logicalBytes, 1, 1, entry.allocatedBytes};
    case NodeKind::symlink:
        return {0, 0, 1, entry.allocatedBytes};
    default:
        return {}; // volumes and capacity entries count nothing, and their children are not visited
    }
}

void addChild(TreeMetrics& total, const TreeMetrics& child, bool childIsFolder) {
    total.logicalBytes = saturatingAdd(total.logicalBytes, child.logicalBytes);
    total.files = saturatingAdd(total.files, child.files);
    total.elements = saturatingAdd(total.elements, saturatingAdd(child.elements, childIsFolder ? 1 : 0));
    total.allocatedBytes = saturatingAdd(total.allocatedBytes, child.allocatedBytes);
}

// Clears the descent marks of the folders still on a stack when a walk ends early (cycle or error).
template <class Stack>
struct DescentMarks {
    Stack& stack;
    std::vector<std::uint8_t>& onPath;
    ~DescentMarks() {
        for (const auto& frame : stack) {
            onPath[frame.node] = 0;
        }
    }
};

struct HashFrame {
    explicit HashFrame(std::size_t n) : node(n) {}
    std::size_t node;
    std::size_t next = 0;
    CanonicalHasher hasher;
};

// Merkle hash of a folder, walked without recursion: each folder feeds its kind, then per child (in
// canonical order) the child's name, kind and hash. `leafHash` hashes every non-folder child.
// Returns the empty text when the folder lies on a parent cycle.
template <class LeafHash>
std::string folderHash(const FolderTree& tree, std::size_t root, std::vector<std::string>& memo,
                       std::vector<std::uint8_t>& onPath, std::string_view domain, LeafHash&& leafHash) {
    if (!memo[root].empty()) {
        return memo[root];
    }
    std::deque<HashFrame> stack;
    DescentMarks<std::deque<HashFrame>> marks{stack, onPath};
    auto push = [&](std::size_t node) {
        stack.emplace_back(node);
        stack.back().hasher.add(domain);
        stack.back().hasher.add(toWire(tree.entries[node].kind));
        onPath[node] = 1;
    };
    auto feedChild = [&](HashFrame& frame, std::size_t child, std::string_view hash) {
        frame.hasher.add(tree.hashedName(child));
        frame.hasher.add(toWire(tree.entries[child].kind));
        frame.hasher.add(hash);
        ++frame.next;
    };
    push(root);
    while (true) {
        HashFrame& frame = stack.back();
        const auto& children = tree.childrenByParent[frame.node];
        if (frame.next < children.size()) {
            const std::size_t child = children[frame.next];
            if (!isFolder(tree.entries[child].kind)) {
                feedChild(frame, child, leafHash(child));
            } else if (!memo[child].empty()) {
                feedChild(frame, child, memo[child]);
            } else if (onPath[child]) {
                return {};
            } else {
                push(child);
            }
            continue;
        }
        std::string hash = frame.hasher.finish();
        memo[frame.node] = hash;
        onPath[frame.node] = 0;
        stack.pop_back();
        if (stack.empty()) {
            return hash;
        }
        HashFrame& parent = stack.back();
        feedChild(parent, tree.childrenByParent[parent.node][parent.next], hash);
    }
}

std::string leafHash(std::string_view domain, const DirectoryFingerprintEntry& entry,
                     const std::string* contentHash = nullptr) {
    CanonicalHasher hasher;
    hasher.add(domain);
    hasher.add(toWire(entry.kind));
    if (entry.kind == NodeKind::file) {
        hasher.add(std::to_string(entry.logicalBytes));
        if (contentHash) {
            hasher.add(*contentHash);
        }
    } else if (entry.kind == NodeKind::symlink) {
        hasher.add(entry.symlinkTarget ? std::string_view(*entry.symlinkTarget) : std::string_view());
    }
    return hasher.finish();
}

// The content hash of a file: the caller's map, a hard-link twin, the cache, and only then the disk.
void seedIdentities(const FolderTree& tree, FolderTreeState& state) {
    state.identitiesSeeded = true;
    if (!state.initialContentHashes || state.initialContentHashes->empty()) {
        return;
    }
    for (const auto& entry : tree.entries) {
        if (entry.kind != NodeKind::file || !entry.identityKey) {
            continue;
        }
        if (const auto it = state.initialContentHashes->find(entry.path); it != state.initialContentHashes->end()) {
            state.contentHashByIdentity[*entry.identityKey] = it->second; // a later entry wins
        }
    }
}

std::string contentHash(const FolderTree& tree, const DirectoryFingerprintEntry& entry, FolderTreeState& state,
                        ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                        const NativeScanCancellation& cancellation, const ProgressHandler& progress) {
    if (state.initialContentHashes) {
        if (const auto it = state.initialContentHashes->find(entry.path); it != state.initialContentHashes->end()) {
            return it->second;
        }
    }
    if (const auto it = state.contentHashByPath.find(entry.path); it != state.contentHashByPath.end()) {
        return it->second;
    }
    if (!state.identitiesSeeded) {
        seedIdentities(tree, state);
    }
    if (entry.identityKey) {
        if (const auto it = state.contentHashByIdentity.find(*entry.identityKey);
            it != state.contentHashByIdentity.end()) {
            state.contentHashByPath.emplace(entry.path, it->second);
            return it->second;
        }
    }
    auto remember = [&](const std::string& hash) {
        state.contentHashByPath[entry.path] = hash;
        if (entry.identityKey) {
            state.contentHashByIdentity[*entry.identityKey] = hash;
        }
    };
    // A time outside the int64 nanosecond range has no cache key: hashed, but not looked up or recorded.
    std::int64_t modifiedAtNs = 0;
    bool hasModifiedAtNs = false;
    if (entry.modifiedAt) {
        if (const auto ns = nanosecondsSince1970(*entry.modifiedAt)) {
            modifiedAtNs = *ns;
            hasModifiedAtNs = true;
        }
    }
    if (hashCache && volumeUUID && hasModifiedAtNs) {
        if (!state.cacheReader) {
            state.cacheReader.emplace(hashCache->readSession());
        }
        auto cached = state.cacheReader->lookup(*volumeUUID, entry.path, entry.logicalBytes, modifiedAtNs);
        if (cached && ContentHashCache::isDigestText(*cached)) {
            remember(*cached);
            return *cached;
        }
    }
    const WalkedFile walked{entry.logicalBytes, entry.identityKey ? identityOfKey(*entry.identityKey) : std::nullopt};
    std::string hash = sha256(entry.path, walked, cancellation, state.fileHasher, state.readBuffer);
    remember(hash);
    if (volumeUUID && hasModifiedAtNs) {
        state.freshHashes.push_back({entry.path, entry.logicalBytes, modifiedAtNs, hash});
    }
    ++state.hashedFiles;
    state.hashedBytes = saturatingAdd(state.hashedBytes, entry.logicalBytes);
    if (state.hashedFiles % 32 == 0 && progress) {
        progress(state.hashedFiles, state.hashedBytes, entry.path);
    }
    return hash;
}

[[noreturn]] void throwUnreadable(const std::string& operation, const std::string& path, int error) {
    throw std::system_error(error ? error : EINVAL, std::generic_category(), operation + " '" + path + "'");
}

struct Unranked {
    std::string structureHash;
    std::string exactTreeHash;
    std::vector<std::size_t> roots; // entry indices in path order
    std::int64_t logicalBytesPerRoot = 0;
    std::int64_t filesPerRoot = 0;
    std::vector<std::int64_t> allocatedBytesPerRoot; // in the order of `roots`
};

// Collects values under keys in first-seen order.
template <class Key, class Hash = std::hash<Key>>
class OrderedBuckets {
public:
    void add(const Key& key, std::size_t value) {
        auto [it, inserted] = m_slot.emplace(key, m_buckets.size());
        if (inserted) {
            m_buckets.push_back({key, {}});
        }
        m_buckets[it->second].second.push_back(value);
    }
    std::vector<std::pair<Key, std::vector<std::size_t>>>& buckets() { return m_buckets; }

private:
    std::unordered_map<Key, std::size_t, Hash> m_slot;
    std::vector<std::pair<Key, std::vector<std::size_t>>> m_buckets;
};

// Marks a folder and every folder above it; a folder already marked has its ancestors marked too,
// and a parent cycle ends there.
void markWithAncestors(const FolderTree& tree, std::size_t entry, std::vector<std::uint8_t>& marked) {
    for (std::size_t e = entry; e != FolderTree::none && !marked[e];) {
        marked[e] = 1;
        const auto& parent = tree.entries[e].parentPath;
        e = parent ? tree.find(*parent) : FolderTree::none;
    }
}

// Folders never to be compared: where folder entries share an identity key, one folder is seen at
// several paths (a bind mount inside the tree). It keeps its first path in path order (equal paths:
// the first in input order); its other paths and every folder above them hold the folder itself, so
// removing one as a "copy" would remove the original. A folder handed on as never compared (a
// trash) and every folder above it are marked as well. Marked by entry index.
std::vector<std::uint8_t> foldersSeenElsewhere(const FolderTree& tree) {
    const auto& entries = tree.entries;
    std::vector<std::uint8_t> marked(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].neverCompared) {
            markWithAncestors(tree, i, marked);
        }
    }
    std::unordered_map<std::string_view, std::size_t> firstByIdentity;
    std::unordered_map<std::string_view, std::vector<std::size_t>> shared;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isFolder(entries[i].kind) || !entries[i].identityKey) {
            continue;
        }
        const auto [first, inserted] = firstByIdentity.emplace(*entries[i].identityKey, i);
        if (!inserted) {
            auto& paths = shared[first->first];
            if (paths.empty()) {
                paths.push_back(first->second);
            }
            paths.push_back(i);
        }
    }
    for (const auto& [identity, paths] : shared) {
        std::size_t kept = paths.front();
        std::string keptPath = unicode::nfc(entries[kept].path);
        for (std::size_t k = 1; k < paths.size(); ++k) {
            std::string path = unicode::nfc(entries[paths[k]].path);
            if (path < keptPath) {
                kept = paths[k];
                keptPath = std::move(path);
            }
        }
        for (const std::size_t other : paths) {
            if (other == kept) {
                continue;
            }
            // Up through the parents (the kept path too, should it hold this one).
            markWithAncestors(tree, other, marked);
        }
    }
    return marked;
}

// What measuring the linked files of the maximal groups' roots shares: the space of each file with
// more than one link, by identity (the walk counts it at the first name it meets, which may lie
// outside every root), made once at the first group that needs it; and the entries already walked,
// so that each is read once however the roots lie (they do not nest in a walked tree, but parent
// links given in another shape might).
class LinkedFiles {
public:
    explicit LinkedFiles(const std::vector<DirectoryFingerprintEntry>& entries)
        : m_entries(entries), m_walked(entries.size(), 0) {}

    std::int64_t spaceOf(std::string_view identity) {
        if (!m_made) {
            m_made = true;
            for (const DirectoryFingerprintEntry& entry : m_entries) {
                if (entry.kind != NodeKind::file || entry.links <= 1 || !entry.identityKey) continue;
                std::int64_t& space = m_space[*entry.identityKey];
                space = std::max(space, entry.allocatedBytes);
            }
        }
        const auto found = m_space.find(identity);
        return found == m_space.end() ? 0 : found->second;
    }

    // True the first time an entry is offered.
    bool enter(std::size_t entry) { return !std::exchange(m_walked[entry], std::uint8_t{1}); }

private:
    const std::vector<DirectoryFingerprintEntry>& m_entries;
    std::vector<std::uint8_t> m_walked;
    bool m_made = false;
    std::unordered_map<std::string_view, std::int64_t> m_space;
};

// A file with more than one link as a group's roots hold it.
struct NamedFile {
    std::string_view identity;
    std::int64_t links = 0;
    std::int64_t names = 0; // names met in the roots
    std::size_t root = 0;   // the root of the last name met
    bool several = false;   // names in more than one root
};

// Where each file's space goes: freed with its one root, or with all of the several roots it lies
// in, or kept by a link outside the roots.
void settleLinks(const std::vector<NamedFile>& named, const std::vector<std::pair<std::size_t, std::size_t>>& touches,
                 LinkedFiles& linked, std::vector<ExactDirectoryGroup::RootLinks>& links, ExactDirectoryGroup& group) {
    std::vector<std::int64_t> space(named.size());
    for (std::size_t f = 0; f < named.size(); ++f) {
        const NamedFile& file = named[f];
        space[f] = std::max<std::int64_t>(linked.spaceOf(file.identity), 0);
        const bool whole = file.names >= file.links; // every link lies in the roots
        if (!file.several) {
            std::int64_t& sum = whole ? links[file.root].sole : links[file.root].keptOutside;
            sum = saturatingAdd(sum, space[f]);
        } else if (whole) {
            group.spreadLinkedBytes = saturatingAdd(group.spreadLinkedBytes, space[f]);
        } else {
            group.spreadKeptByLinksBytes = saturatingAdd(group.spreadKeptByLinksBytes, space[f]);
        }
    }
    for (const auto& [f, r] : touches) {
        if (named[f].several && named[f].names >= named[f].links) {
            links[r].spread = saturatingAdd(links[r].spread, space[f]);
        }
    }
    group.linksPerPath = std::move(links);
}

// The files with more than one link below a group's roots, each root's subtree walked once: each
// file's names there (a file's names in one root are met one after another), then by its link count
// whether removing its roots frees it (every link lies in them) and where the rest keep it.
void measureLinks(const FolderTree& tree, const std::vector<std::size_t>& roots, LinkedFiles& linked,
                  ExactDirectoryGroup& group) {
    std::vector<NamedFile> named;
    std::unordered_map<std::string_view, std::size_t> byIdentity;
    std::vector<std::pair<std::size_t, std::size_t>> touches; // (file, root): a root holding a name of it
    std::vector<ExactDirectoryGroup::RootLinks> links(roots.size());
    std::vector<std::size_t> stack;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        stack.assign(1, roots[r]);
        while (!stack.empty()) {
            const std::size_t node = stack.back();
            stack.pop_back();
            if (!linked.enter(node)) continue;
            const DirectoryFingerprintEntry& entry = tree.entries[node];
            if (isFolder(entry.kind)) {
                stack.insert(stack.end(), tree.childrenByParent[node].begin(), tree.childrenByParent[node].end());
                continue;
            }
            if (entry.kind != NodeKind::file || entry.links <= 1 || !entry.identityKey) continue;
            links[r].counted = saturatingAdd(links[r].counted, std::max<std::int64_t>(entry.allocatedBytes, 0));
            const auto [at, first] = byIdentity.try_emplace(*entry.identityKey, named.size());
            if (first) named.push_back({*entry.identityKey, entry.links, 0, r, false});
            NamedFile& file = named[at->second];
            ++file.names;
            if (first || file.root != r) touches.emplace_back(at->second, r);
            file.several = file.several || file.root != r;
            file.root = r;
        }
    }
    settleLinks(named, touches, linked, links, group);
}

DirectoryFingerprint fingerprint(FingerprintStatus status, std::optional<std::string> structure,
                                 std::optional<std::string> exact) {
    return {std::string(schema), status, std::move(structure), std::move(exact), 100.0};
}

} // namespace

FolderTree::FolderTree(const std::vector<DirectoryFingerprintEntry>& allEntries) : entries(allEntries) {
    const std::size_t n = entries.size();
    entryByPath.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        entryByPath.emplace(entries[i].path, i);
    }
    nfcNames.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = entries[i].name;
        if (!unicode::isASCII(name)) {
            std::string composed = unicode::nfc(name);
            if (composed != name) {
                nfcNames[i] = std::move(composed);
            }
        }
    }
    childrenByParent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (entries[i].parentPath) {
            const std::size_t parent = find(*entries[i].parentPath);
            if (parent != none) {
                childrenByParent[parent].push_back(i);
            }
        }
    }
    for (auto& children : childrenByParent) {
        if (children.size() > 1) {
            std::stable_sort(children.begin(), children.end(),
                             [this](std::size_t a, std::size_t b) { return hashedName(a) < hashedName(b); });
        }
    }
}

std::size_t FolderTree::find(std::string_view path) const {
    const auto it = entryByPath.find(path);
    return it == entryByPath.end() ? none : it->second;
}

std::string_view FolderTree::hashedName(std::size_t entry) const {
    return nfcNames[entry].empty() ? std::string_view(entries[entry].name) : std::string_view(nfcNames[entry]);
}

FolderTreeState::FolderTreeState(const FolderTree& tree)
    : metrics(tree.entries.size()), structureHashes(tree.entries.size()), exactHashes(tree.entries.size()),
      onPath(tree.entries.size(), 0) {}

TreeMetrics metrics(const FolderTree& tree, std::size_t root, FolderTreeState& state) {
    if (state.metrics[root]) {
        return *state.metrics[root];
    }
    if (!isFolder(tree.entries[root].kind)) {
        state.metrics[root] = leafMetrics(tree.entries[root]);
        return *state.metrics[root];
    }
    struct Frame {
        std::size_t node;
        std::size_t next = 0;
        TreeMetrics total{};
    };
    std::vector<Frame> stack;
    DescentMarks<std::vector<Frame>> marks{stack, state.onPath};
    stack.push_back({root});
    state.onPath[root] = 1;
    while (true) {
        Frame& frame = stack.back();
        const auto& children = tree.childrenByParent[frame.node];
        if (frame.next < children.size()) {
            const std::size_t child = children[frame.next];
            const bool childIsFolder = isFolder(tree.entries[child].kind);
            if (state.metrics[child]) {
                addChild(frame.total, *state.metrics[child], childIsFolder);
                ++frame.next;
            } else if (!childIsFolder) {
                state.metrics[child] = leafMetrics(tree.entries[child]);
                addChild(frame.total, *state.metrics[child], false);
                ++frame.next;
            } else if (state.onPath[child]) {
                return {};
            } else {
                stack.push_back({child});
                state.onPath[child] = 1;
            }
            continue;
        }
        const TreeMetrics total = frame.total;
        state.metrics[frame.node] = total;
        state.onPath[frame.node] = 0;
        stack.pop_back();
        if (stack.empty()) {
            return total;
        }
        addChild(stack.back().total, total, true);
        ++stack.back().next;
    }
}

std::string structureHash(const FolderTree& tree, std::size_t root, FolderTreeState& state) {
    if (!isFolder(tree.entries[root].kind)) {
        return leafHash(structureDomain, tree.entries[root]);
    }
    return folderHash(tree, root, state.structureHashes, state.onPath, structureDomain,
                      [&](std::size_t child) { return leafHash(structureDomain, tree.entries[child]); });
}

std::string exactHash(const FolderTree& tree, std::size_t root, FolderTreeState& state, ContentHashCache* hashCache,
                      const std::optional<std::string>& volumeUUID, const NativeScanCancellation& cancellation,
                      const ProgressHandler& progress) {
    auto leaf = [&](std::size_t entry) {
        const auto& e = tree.entries[entry];
        if (e.kind == NodeKind::symlink && !e.symlinkTarget) {
            // Unknown targets would all hash alike however different they are: as unreadable as a
            // file that cannot be read.
            throwUnreadable("readlink", e.path, EIO);
        }
        if (e.kind != NodeKind::file) {
            return leafHash(exactTreeDomain, e);
        }
        const std::string content = contentHash(tree, e, state, hashCache, volumeUUID, cancellation, progress);
        return leafHash(exactTreeDomain, e, &content);
    };
    if (!isFolder(tree.entries[root].kind)) {
        return leaf(root);
    }
    return folderHash(tree, root, state.exactHashes, state.onPath, exactTreeDomain, leaf);
}

std::string sha256(const std::string& path, const WalkedFile& walked, const NativeScanCancellation& cancellation,
                   Sha256& hasher, std::vector<std::uint8_t>& buffer) {
    WholeFileDigest digest = contentDigestOfWholeFile(path, walked, hasher, buffer, &cancellation);
    if (digest.cancelled) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    if (!digest.hexDigest) {
        throwUnreadable("read", path, digest.error);
    }
    return std::move(*digest.hexDigest);
}

namespace {

using Buckets = std::vector<std::pair<std::string, std::vector<std::size_t>>>;

// Steps 3-7: folders and packages are the candidates, their totals the cheapest filter; non-empty
// folders grouped by their totals (leaving out the folders seen elsewhere), then by their structure.
Buckets structureGroups(const FolderTree& tree, FolderTreeState& state) {
    const auto& entries = tree.entries;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isFolder(entries[i].kind)) {
            candidates.push_back(i);
            metrics(tree, i, state);
        }
    }
    const std::vector<std::uint8_t> seenElsewhere = foldersSeenElsewhere(tree);
    OrderedBuckets<CandidateSignature> bySignature;
    for (const std::size_t c : candidates) {
        if (tree.childrenByParent[c].empty() || seenElsewhere[c]) {
            continue;
        }
        const TreeMetrics m = state.metrics[c].value_or(TreeMetrics{});
        bySignature.add({m.logicalBytes, m.files, m.elements}, c);
    }
    OrderedBuckets<std::string> byStructure;
    for (const auto& [signature, members] : bySignature.buckets()) {
        if (members.size() < 2) {
            continue;
        }
        for (const std::size_t c : members) {
            std::string hash = structureHash(tree, c, state);
            if (!hash.empty()) {
                byStructure.add(hash, c);
            }
        }
    }
    Buckets groups = std::move(byStructure.buckets());
    std::erase_if(groups, [](const auto& group) { return group.second.size() < 2; });
    return groups;
}

// The candidates' order by their NFC paths (equal paths: by entry).
class PathOrder {
public:
    PathOrder(const FolderTree& tree, const Buckets& groups) {
        for (const auto& [hash, members] : groups) {
            for (const std::size_t c : members) {
                m_nfcPathOf.emplace(c, unicode::nfc(tree.entries[c].path));
            }
        }
    }
    bool operator()(std::size_t a, std::size_t b) const {
        const int order = m_nfcPathOf.at(a).compare(m_nfcPathOf.at(b));
        return order != 0 ? order < 0 : a < b;
    }

private:
    std::unordered_map<std::size_t, std::string> m_nfcPathOf;
};

// What hashing a run's candidates needs besides the tree.
struct HashingContext {
    ContentHashCache* hashCache;
    const std::optional<std::string>& volumeUUID;
    const NativeScanCancellation& cancellation;
    const ProgressHandler& progress;
    std::int64_t unreadableFiles = 0; // candidates whose exact-tree hash failed, once each
};

// Step 9: the exact-tree hashes of one structure group's members (sorted into path order), and the
// sets of two or more alike.
void addExactGroups(const std::string& structure, std::vector<std::size_t>& members, const PathOrder& pathOrder,
                    const FolderTree& tree, FolderTreeState& state, HashingContext& context,
                    std::vector<Unranked>& unranked) {
    std::sort(members.begin(), members.end(), std::cref(pathOrder)); // by reference: it holds every path
    OrderedBuckets<std::string> byExact;
    for (const std::size_t c : members) {
        if (context.cancellation.isCancelled()) {
            throw NativeScanError(NativeScanError::Kind::cancelled);
        }
        std::string hash;
        try {
            hash = exactHash(tree, c, state, context.hashCache, context.volumeUUID, context.cancellation,
                             context.progress);
        } catch (const std::system_error&) {
            ++context.unreadableFiles; // once per candidate, however many of its files fail
            continue;
        }
        if (!hash.empty()) {
            byExact.add(hash, c);
        }
    }
    for (auto& [exact, roots] : byExact.buckets()) {
        if (roots.size() < 2) {
            continue;
        }
        const TreeMetrics m = state.metrics[roots.front()].value_or(TreeMetrics{});
        std::vector<std::int64_t> allocated;
        allocated.reserve(roots.size());
        for (const std::size_t r : roots) {
            allocated.push_back(state.metrics[r].value_or(TreeMetrics{}).allocatedBytes);
        }
        unranked.push_back({structure, exact, std::move(roots), m.logicalBytes, m.files, std::move(allocated)});
    }
}

// Step 11: the ranked groups; a group inside (or equal to) a root of an earlier maximal group is not
// maximal. Each path checks itself and each of its ancestor prefixes against a set of accepted
// roots. A maximal group's roots do not nest, so measuring their linked files reads each entry once.
std::vector<ExactDirectoryGroup> rankedGroups(std::vector<Unranked>& unranked, const FolderTree& tree) {
    std::vector<ExactDirectoryGroup> groups;
    std::unordered_set<std::string> acceptedRoots;
    LinkedFiles linkedFiles(tree.entries);
    auto insideAccepted = [&](const std::string& path) {
        if (acceptedRoots.contains(path)) {
            return true;
        }
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '/' && acceptedRoots.contains(path.substr(0, i))) {
                return true;
            }
        }
        return false;
    };
    for (auto& u : unranked) {
        ExactDirectoryGroup group;
        group.id = "folder-" + u.exactTreeHash.substr(0, 20);
        group.structureHash = "sha256:" + u.structureHash;
        group.exactTreeHash = "sha256:" + u.exactTreeHash;
        for (const std::size_t r : u.roots) {
            group.paths.push_back(tree.entries[r].path);
        }
        group.logicalBytesPerRoot = u.logicalBytesPerRoot;
        group.filesPerRoot = u.filesPerRoot;
        group.allocatedBytesPerPath = std::move(u.allocatedBytesPerRoot);
        group.isMaximal = std::none_of(group.paths.begin(), group.paths.end(), insideAccepted);
        if (group.isMaximal) {
            acceptedRoots.insert(group.paths.begin(), group.paths.end());
            measureLinks(tree, u.roots, linkedFiles, group);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Step 12: fingerprints of the structural candidates, then the verified roots over them.
void addFingerprints(ExactDirectoryAnalysis& analysis, const Buckets& structures, const FolderTree& tree,
                     const FolderTreeState& state) {
    for (const auto& [structure, members] : structures) {
        for (const std::size_t c : members) {
            std::optional<std::string> hash;
            if (!state.structureHashes[c].empty()) {
                hash = "sha256:" + state.structureHashes[c];
            }
            analysis.fingerprintsByPath.insert_or_assign(
                tree.entries[c].path,
                fingerprint(FingerprintStatus::structuralCandidate, std::move(hash), std::nullopt));
        }
    }
    for (const auto& group : analysis.groups) {
        for (const auto& path : group.paths) {
            analysis.fingerprintsByPath.insert_or_assign(
                path, fingerprint(FingerprintStatus::verified, group.structureHash, group.exactTreeHash));
        }
    }
}

} // namespace

ExactDirectoryAnalysis analyze(const std::vector<DirectoryFingerprintEntry>& entries,
                               const std::unordered_map<std::string, std::string>& initialContentHashesByPath,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress) {
    // 1-2. Lookup maps and children in canonical order.
    const FolderTree tree(entries);
    FolderTreeState state(tree);

    // 3-7. Candidates by their totals, then by their structure.
    Buckets structures = structureGroups(tree, state);

    // 8. Known content hashes; their hard-link twins are seeded when first needed.
    state.initialContentHashes = &initialContentHashesByPath;

    // 9. Exact-tree hashes of the structure groups' members, in path order.
    const PathOrder pathOrder(tree, structures);
    HashingContext context{hashCache, volumeUUID, cancellation, progress, 0};
    std::vector<Unranked> unranked;
    for (auto& [structure, members] : structures) {
        addExactGroups(structure, members, pathOrder, tree, state, context, unranked);
    }

    // 10. Rank: most bytes per root first; equal bytes by first path.
    std::stable_sort(unranked.begin(), unranked.end(), [&](const Unranked& a, const Unranked& b) {
        if (a.logicalBytesPerRoot != b.logicalBytesPerRoot) {
            return a.logicalBytesPerRoot > b.logicalBytesPerRoot;
        }
        return pathOrder(a.roots.front(), b.roots.front());
    });

    // 11-12. Groups, then fingerprints.
    ExactDirectoryAnalysis analysis;
    analysis.groups = rankedGroups(unranked, tree);
    addFingerprints(analysis, structures, tree, state);

    // 13. New content hashes go to the cache in one batch; a failure changes nothing.
    state.cacheReader.reset();
    if (hashCache && volumeUUID && !state.freshHashes.empty()) {
        try {
            hashCache->storeBatch(state.freshHashes, *volumeUUID);
        } catch (const std::exception&) {
        }
    }

    analysis.hashedFiles = state.hashedFiles;
    analysis.hashedBytes = state.hashedBytes;
    analysis.unreadableFiles = context.unreadableFiles;
    return analysis;
}

} // namespace quorvane::ExactDirectoryAnalyzer
