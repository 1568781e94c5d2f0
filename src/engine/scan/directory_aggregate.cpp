/*
 * Keeps running totals of bytes, files, categories and dates per folder, and turns one folder's
 * totals into a ScanNode. Totals climb the tree in two ways: AncestorAggregates adds an item to
 * the deepest open folder and hands the sum up when the walk leaves it, while the free add and
 * addDuplicateBytes follow the path text and look folders up in the table. In a walk, parentOf
 * comes before enter or add for an item, and finish comes last: until then the upper folders lack
 * what the open ones hold. Additions saturate and subtractions stop at 0.
 */
#include "engine/scan/directory_aggregate.h"

#include <algorithm>
#include <optional>
#include <queue>

#include "engine/platform/file_path.h"
#include "engine/scan/node_rules.h"
#include "engine/support/saturating.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane {

namespace {

// a − b of two sums that are never negative, held at 0.
std::int64_t lessHeldAtZero(std::int64_t a, std::int64_t b) { return b <= 0 ? a : a > b ? a - b : 0; }

// Categories in the text order of their wire names: the tie order of dominantCategory.
const std::vector<FileCategory>& categoriesByWireName() {
    // Sorted on the first call and shared afterwards; C++ makes the initialization of a local
    // static thread-safe.
    static const std::vector<FileCategory> order = [] {
        const auto all = allFileCategories();
        std::vector<FileCategory> v(all.begin(), all.end());
        std::stable_sort(v.begin(), v.end(), [](FileCategory a, FileCategory b) { return toWire(a) < toWire(b); });
        return v;
    }();
    return order;
}

// The chain rule: a path takes part when the root's text begins it; above each path comes its
// parent, "/" above a top-level folder, and nothing above the root.
bool inChain(std::string_view path, std::string_view root) {
    return path.size() >= root.size() && path.substr(0, root.size()) == root;
}

// The next path up the chain, absent above the root.
std::optional<std::string_view> chainParent(std::string_view current, std::string_view root) {
    // Tested first so that the climb ends at the root, even when the root is "/".
    if (current == root) {
        return std::nullopt;
    }
    const std::size_t slash = current.rfind('/');
    // "/" has to stop here: its last slash is at 0, so it would become its own parent and the
    // callers' loops would not end.
    if (slash == std::string_view::npos || current == "/") {
        return std::nullopt;
    }
    // "/usr" has its last slash at 0; one character is kept so that its parent is "/" and not an
    // empty text.
    const std::string_view parent = slash == 0 ? current.substr(0, 1) : current.substr(0, slash);
    return inChain(parent, root) ? std::optional(parent) : std::nullopt;
}

// Calls `visit` with each path from the parent up to the root, both included, following the
// chain rule.
template <class Visit>
void forEachChainPath(std::string_view current, std::string_view root, Visit visit) {
    // chainParent checks only the parent it returns, so the starting path needs its own test.
    if (!inChain(current, root)) {
        return;
    }
    for (std::optional<std::string_view> at = current; at; at = chainParent(*at, root)) {
        visit(*at);
    }
}

} // namespace

// The pointer goes into m_parts and holds only until part() inserts another category.
const CategorySize* CategoryBytes::find(FileCategory category) const {
    for (const CategorySize& p : m_parts) {
        if (p.category == category) {
            return &p;
        }
    }
    return nullptr;
}

// Inserts at the sorted place, so two objects with the same figures compare equal whatever order
// their categories arrived in. The reference is valid until the next insertion.
CategorySize& CategoryBytes::part(FileCategory category) {
    auto at = m_parts.begin();
    while (at != m_parts.end() && at->category < category) {
        ++at;
    }
    if (at == m_parts.end() || at->category != category) {
        at = m_parts.insert(at, CategorySize{category, 0, 0, 0});
    }
    return *at;
}

std::int64_t CategoryBytes::operator[](FileCategory category) const {
    const CategorySize* p = find(category);
    return p ? p->allocatedBytes : 0;
}

std::int64_t CategoryBytes::logical(FileCategory category) const {
    const CategorySize* p = find(category);
    return p ? p->logicalBytes : 0;
}

std::int64_t CategoryBytes::files(FileCategory category) const {
    const CategorySize* p = find(category);
    return p ? p->fileCount : 0;
}

// Makes the category present even when all three figures are 0, which is enough for isEmpty() to
// turn false and for dominantCategory to consider it.
void CategoryBytes::add(FileCategory category, std::int64_t logical, std::int64_t allocated, std::int64_t files) {
    CategorySize& t = part(category);
    t.logicalBytes = saturatingAdd(t.logicalBytes, logical);
    t.allocatedBytes = saturatingAdd(t.allocatedBytes, allocated);
    t.fileCount = saturatingAdd(t.fileCount, files);
}

// Adding an object to itself doubles it: every category is found, so nothing is inserted into the
// vector being iterated.
void CategoryBytes::add(const CategoryBytes& other) {
    for (const CategorySize& o : other.m_parts) {
        CategorySize& t = part(o.category);
        t.logicalBytes = saturatingAdd(t.logicalBytes, o.logicalBytes);
        t.allocatedBytes = saturatingAdd(t.allocatedBytes, o.allocatedBytes);
        t.fileCount = saturatingAdd(t.fileCount, o.fileCount);
    }
}

// A category that is not present is ignored, not created. One that falls to 0 stays in m_parts:
// taking 8 from 5 leaves 0, and contains() is still true.
void CategoryBytes::subtract(FileCategory category, std::int64_t logical, std::int64_t allocated, std::int64_t files) {
    for (CategorySize& t : m_parts) {
        if (t.category == category) {
            t.logicalBytes = lessHeldAtZero(t.logicalBytes, logical);
            t.allocatedBytes = lessHeldAtZero(t.allocatedBytes, allocated);
            t.fileCount = lessHeldAtZero(t.fileCount, files);
            return;
        }
    }
}

void CategoryBytes::subtract(const CategoryBytes& other) {
    for (const CategorySize& o : other.m_parts) {
        subtract(o.category, o.logicalBytes, o.allocatedBytes, o.fileCount);
    }
}

// Leaves out parts whose figures are all 0, so the result can be empty while isEmpty() is false.
std::vector<CategorySize> CategoryBytes::sizes() const {
    std::vector<CategorySize> out;
    for (const CategorySize& p : m_parts) {
        if (p.logicalBytes > 0 || p.allocatedBytes > 0 || p.fileCount > 0) {
            out.push_back(p);
        }
    }
    return out;
}

DirectoryAggregate DirectoryAggregate::root(std::string path, std::optional<Timestamp> modifiedAt) {
    DirectoryAggregate a;
    // `last` can view the characters of `path`, so the name is copied out before the string is
    // moved away.
    const std::string_view last = platform::lastPathComponent(path);
    a.name = last.empty() ? path : std::string(last);
    a.path = std::move(path);
    // One above depth 0, the depth of items directly in the root; node() then gives the root no
    // parent, as parentPath is absent too.
    a.depth = -1;
    a.kind = NodeKind::directory;
    a.modifiedAt = modifiedAt;
    return a;
}

void DirectoryAggregate::add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
                             const std::optional<Timestamp>& modified, bool cold) {
    // Sparse files can claim sizes whose sum passes 2^63: every byte sum clamps instead.
    logicalBytes = saturatingAdd(logicalBytes, logical);
    allocatedBytes = saturatingAdd(allocatedBytes, allocated);
    fileCount = saturatingAdd(fileCount, files);
    categoryBytes.add(category, logical, allocated, files);
    // Cold bytes count allocated space, not logical size.
    if (cold) {
        coldBytes = saturatingAdd(coldBytes, allocated);
    }
    // An item without a date leaves the newest date as it is.
    if (modified && (!newestFileModifiedAt || *newestFileModifiedAt < *modified)) {
        newestFileModifiedAt = modified;
    }
}

// duplicateMemberBytes is not passed up here: AncestorAggregates::addDuplicateBytes already adds
// it to every open folder, and a second pass would count it twice.
void DirectoryAggregate::addBelow(const DirectoryAggregate& below) {
    logicalBytes = saturatingAdd(logicalBytes, below.logicalBytes);
    allocatedBytes = saturatingAdd(allocatedBytes, below.allocatedBytes);
    fileCount = saturatingAdd(fileCount, below.fileCount);
    categoryBytes.add(below.categoryBytes);
    coldBytes = saturatingAdd(coldBytes, below.coldBytes);
    if (below.newestFileModifiedAt && (!newestFileModifiedAt || *newestFileModifiedAt < *below.newestFileModifiedAt)) {
        newestFileModifiedAt = below.newestFileModifiedAt;
    }
}

ScanNode DirectoryAggregate::node(const std::optional<DirectoryFingerprint>& fingerprint,
                                  const std::optional<FolderMatchSummary>& folderMatch,
                                  std::string_view volumeID) const {
    std::optional<std::string> parentID;
    if (depth == 0) {
        parentID = "root";
    } else if (parentPath) {
        // Built the same way as `id` below, so it matches the parent's id as long as parentPath is
        // exactly the parent's path text.
        parentID = "node-" + NativeFileScanner::stableID(*parentPath);
    }
    return ScanNode{
        .id = "node-" + NativeFileScanner::stableID(path),
        .parentID = std::move(parentID),
        .volumeID = std::string(volumeID),
        .name = name,
        .pathHint = NativeFileScanner::pathHint(path),
        .kind = kind,
        .category = NativeFileScanner::dominantCategory(*this),
        .fileCount = fileCount,
        // Only the node's date is clamped into what the history can write; the sums keep the raw one.
        .modifiedAt = modifiedAt ? std::optional(clampedToISO8601Range(*modifiedAt)) : std::nullopt,
        .sizes = NodeSizes{logicalBytes, allocatedBytes, duplicateMemberBytes, 0},
        .risk = NativeFileScanner::risk(path, kind),
        .duplicate = std::nullopt,
        .directoryFingerprint = fingerprint,
        .folderMatch = folderMatch,
    };
}

// An item at depth d has the root and d folders above it, so d + 1 entries stay. With root, a and
// b open, an item at depth 1 keeps 2: b leaves, its sums go to a, and a is returned. A negative
// depth counts as 0, so the root is never dropped.
DirectoryAggregate* AncestorAggregates::parentOf(std::int64_t depth) {
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(depth, 0) + 1);
    while (m_chain.size() > keep) {
        leave();
    }
    // A shorter chain means the item's folder was never entered. add() still works then and puts
    // the item on the deepest ancestor that was.
    return m_chain.size() == keep ? m_chain.back() : nullptr;
}

void AncestorAggregates::add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
                             const std::optional<Timestamp>& modified, Timestamp now) {
    m_chain.back()->add(logical, allocated, category, files, modified, NativeFileScanner::isColdFile(modified, now));
}

void AncestorAggregates::leave() {
    // The reference is to the aggregate itself, not to the slot in m_chain, so it outlives
    // pop_back. Two entries are needed here; both callers stop at one.
    const DirectoryAggregate& left = *m_chain.back();
    m_chain.pop_back();
    m_chain.back()->addBelow(left);
}

// Folds the deepest folder first, so each one is complete before it is passed on. The root stays,
// and a second call changes nothing.
void AncestorAggregates::finish() {
    while (m_chain.size() > 1) {
        leave();
    }
}

// Writes to every open folder at once, unlike add(), because leave() does not carry this figure.
void AncestorAggregates::addDuplicateBytes(std::int64_t bytes) {
    for (DirectoryAggregate* a : m_chain) {
        a->duplicateMemberBytes = saturatingAdd(a->duplicateMemberBytes, bytes);
    }
}

namespace NativeFileScanner {

// No date means not cold, and so does an age of exactly 63,072,000 s: the limit must be passed. A
// date after `now` gives a negative age and is not cold either.
bool isColdFile(const std::optional<Timestamp>& modifiedAt, Timestamp now) {
    return modifiedAt && now.secondsSince1970 - modifiedAt->secondsSince1970 > coldAgeSeconds;
}

void add(std::int64_t logicalBytes, std::int64_t allocatedBytes, FileCategory category, std::int64_t fileCount,
         const std::optional<Timestamp>& modifiedAt, Timestamp now, std::string_view fromParentPath,
         std::string_view throughRoot, DirectoryAggregateTable& directories) {
    const bool cold = isColdFile(modifiedAt, now);
    // The table is keyed by std::string; one buffer reused for every look-up spares an allocation
    // per ancestor.
    std::string key;
    forEachChainPath(fromParentPath, throughRoot, [&](std::string_view p) {
        key.assign(p);
        if (const auto it = directories.find(key); it != directories.end()) {
            it->second.add(logicalBytes, allocatedBytes, category, fileCount, modifiedAt, cold);
        }
    });
}

// With root "/r" and 2 levels, "/r/a/b/c" moves `at` from 2 to 4 to 6 and gives "/r/a/b"; "/r/a/b"
// runs out of slashes and comes back whole. The result views the text of `folder`.
std::string_view aggregatedFolder(std::string_view folder, std::string_view root, std::int64_t levels) {
    // `at` is the slash before the next component: the root's own end, or the first "/" below "/".
    std::size_t at = root.size();
    if (root == "/") {
        // Catches the root itself, anything shorter, and a name that merely starts like it, such
        // as "/rx" for "/r".
        at = 0;
    } else if (folder.size() <= at || folder[at] != '/') {
        return folder;
    }
    // A slash at the right place proves nothing about the text before it: "/x/a" has one where
    // "/r/a" does.
    if (!inChain(folder, root)) {
        return folder;
    }
    for (std::int64_t level = 0; level < levels; ++level) {
        at = folder.find('/', at + 1);
        if (at == std::string_view::npos) {
            return folder;
        }
    }
    // With root "/" and 0 levels `at` is still 0; the minimum of 1 gives "/" instead of an empty
    // text.
    return folder.substr(0, std::max<std::size_t>(at, 1));
}

void addDuplicateBytes(const std::unordered_map<std::string_view, std::int64_t>& bytesByFolder,
                       std::string_view throughRoot, DirectoryAggregateTable& directories) {
    // Folders longest path first: every folder below one comes before it, so each folder passes
    // its whole sum to its parent once, instead of each member's folder walking all its ancestors.
    std::unordered_map<std::string_view, std::int64_t> pending;
    pending.reserve(bytesByFolder.size() * 2);
    // priority_queue puts the greatest element on top, so comparing by "shorter" brings out the
    // longest path.
    const auto longerFirst = [](std::string_view a, std::string_view b) { return a.size() < b.size(); };
    std::priority_queue<std::string_view, std::vector<std::string_view>, decltype(longerFirst)> order(longerFirst);
    for (const auto& [folder, bytes] : bytesByFolder) {
        if (inChain(folder, throughRoot)) {
            order.push(folder);
            pending.emplace(folder, bytes);
        }
    }
    std::string key;
    while (!order.empty()) {
        const std::string_view folder = order.top();
        order.pop();
        // Complete by now: every folder that adds to this one has a longer path and was taken out
        // before.
        const std::int64_t bytes = pending.at(folder);
        key.assign(folder);
        if (const auto it = directories.find(key); it != directories.end()) {
            it->second.duplicateMemberBytes = saturatingAdd(it->second.duplicateMemberBytes, bytes);
        }
        // Runs even when the folder has no aggregate, so its bytes still reach the ancestors that
        // have one.
        if (const auto parent = chainParent(folder, throughRoot)) {
            // emplace leaves an existing sum alone, and only a new parent is queued, so each
            // folder comes out once. With 5 bytes in "/r/a" and 3 in "/r/b" below root "/r", the
            // root is queued once and comes out with 8.
            const auto [at, added] = pending.emplace(*parent, 0);
            at->second = saturatingAdd(at->second, bytes);
            if (added) {
                order.push(*parent);
            }
        }
    }
}

FileCategory dominantCategory(const DirectoryAggregate& aggregate) {
    if (aggregate.categoryBytes.isEmpty()) {
        return category(aggregate.path, aggregate.kind);
    }
    std::optional<FileCategory> best;
    // Compares allocated bytes. The strict > keeps the earlier wire name on a tie, and the first
    // present category is taken even with 0 bytes.
    for (const FileCategory c : categoriesByWireName()) {
        if (aggregate.categoryBytes.contains(c) &&
            (!best || aggregate.categoryBytes[c] > aggregate.categoryBytes[*best])) {
            best = c;
        }
    }
    // Holds a value because categoryBytes is not empty here, provided allFileCategories lists
    // every category that can be present.
    return *best;
}

} // namespace NativeFileScanner

} // namespace quorvane
