#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/category_size.h"
#include "engine/model/directory_fingerprint.h"
#include "engine/model/file_category.h"
#include "engine/model/folder_match_summary.h"
#include "engine/model/node_kind.h"
#include "engine/model/scan_node.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Logical and allocated bytes and files per category below a folder. A category is present once
// any item of it was added, even with 0 bytes; a folder with no present category has no file or
// link below it. Only the present categories take memory: most folders hold few.
class CategoryBytes {
public:
    void add(FileCategory category, std::int64_t logical, std::int64_t allocated, std::int64_t files);
    // Adds every category of `other`, present ones staying present.
    void add(const CategoryBytes& other);
    // Takes away what `other` holds, each figure held at 0; the present categories stay.
    void subtract(const CategoryBytes& other);
    void subtract(FileCategory category, std::int64_t logical, std::int64_t allocated, std::int64_t files);
    bool isEmpty() const { return m_parts.empty(); }
    bool contains(FileCategory category) const { return find(category) != nullptr; }
    // Allocated bytes; 0 for a category that is not present.
    std::int64_t operator[](FileCategory category) const;
    std::int64_t logical(FileCategory category) const;
    std::int64_t files(FileCategory category) const;
    // The categories holding any bytes or files, in category order.
    std::vector<CategorySize> sizes() const;
    bool operator==(const CategoryBytes&) const = default;

private:
    const CategorySize* find(FileCategory category) const;
    CategorySize& part(FileCategory category); // made present when it is not
    std::vector<CategorySize> m_parts;         // the present categories, in category order
};

// Running sums of one folder near the top of the tree (and of the scan root, at depth -1).
struct DirectoryAggregate {
    std::string path;                      // also its key in the table
    std::optional<std::string> parentPath; // absent only for the scan root
    std::string name;
    std::int64_t depth = 0;              // 0 directly in the root, -1 for the root
    NodeKind kind = NodeKind::directory; // directory or package
    std::optional<Timestamp> modifiedAt; // the folder's own date
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t duplicateMemberBytes = 0;
    std::int64_t fileCount = 0;   // regular files only
    std::int64_t directItems = 0; // files, links and folders directly in it
    CategoryBytes categoryBytes;
    std::optional<Timestamp> newestFileModifiedAt;
    std::int64_t coldBytes = 0; // regular files older than 730 days
    // A trash or a folder inside one, as the walk knew it (by identity too): nothing in it is the
    // work of a program to look into.
    bool inTrash = false;
    // The folder lies on another file system (a mount, a subvolume of its own device): not walked,
    // so it holds nothing here.
    bool otherFileSystem = false;

    // The scan root's aggregate: named after its last component (the whole path when that is empty).
    static DirectoryAggregate root(std::string path, std::optional<Timestamp> modifiedAt);

    // Adds one file or link. `cold` is decided once per item (isColdFile).
    void add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
             const std::optional<Timestamp>& modified, bool cold);
    // Adds what `below` (a folder inside this one) holds, as its items added one by one would:
    // every sum clamps, and none of them is ever negative. Its direct items are its own.
    void addBelow(const DirectoryAggregate& below);

    // The folder node: "node-" + stableID(path), parent "root" at depth 0, dominant category,
    // the aggregate's sums, reclaimable bytes 0.
    ScanNode node(const std::optional<DirectoryFingerprint>& fingerprint,
                  const std::optional<FolderMatchSummary>& folderMatch, std::string_view volumeID) const;

    bool operator==(const DirectoryAggregate&) const = default;
};

// Folder path → aggregate; entries are never removed, so pointers to them stay valid.
using DirectoryAggregateTable = std::unordered_map<std::string, DirectoryAggregate>;

// The aggregates of the current item's ancestors, root first, kept on the walk's stack: adding an
// item costs a few integer updates to its folder's aggregate, with no path look-up; a folder's sums
// reach the folders above it once the walk leaves it (parentOf), or at finish().
class AncestorAggregates {
public:
    explicit AncestorAggregates(DirectoryAggregate& root) : m_chain{&root} {}

    // The aggregate of the folder holding an item at `depth` (null when that folder has none);
    // forgets the aggregates of folders the walk has left.
    DirectoryAggregate* parentOf(std::int64_t depth);
    // The folder just met (whose parent parentOf returned) got an aggregate.
    void enter(DirectoryAggregate& folder) { m_chain.push_back(&folder); }
    // Adds one file or link below the deepest aggregate, and so, in time, to every one up to the root.
    void add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
             const std::optional<Timestamp>& modified, Timestamp now);
    void addDuplicateBytes(std::int64_t bytes);
    // The walk is over: the folders still open pass their sums up; every aggregate is then complete.
    void finish();

private:
    // The deepest folder is left: its sums go to the folder above it.
    void leave();

    std::vector<DirectoryAggregate*> m_chain;
};

namespace NativeFileScanner {

// A file is cold when it was last modified more than 730 days (63,072,000 s) before `now`.
inline constexpr double coldAgeSeconds = 63072000;
bool isColdFile(const std::optional<Timestamp>& modifiedAt, Timestamp now);

// Adds one item to every aggregate on the chain from `fromParentPath` up to `throughRoot`, both
// included; missing entries are skipped, and a parent outside the root changes nothing.
void add(std::int64_t logicalBytes, std::int64_t allocatedBytes, FileCategory category, std::int64_t fileCount,
         const std::optional<Timestamp>& modifiedAt, Timestamp now, std::string_view fromParentPath,
         std::string_view throughRoot, DirectoryAggregateTable& directories);

// The folder, or its ancestor `levels` components below `root` when it lies deeper (a folder
// outside the root as it is). Only folders up to that level have aggregates: bytes summed there
// reach the same aggregates as from the folder itself, with fewer folders to fold.
std::string_view aggregatedFolder(std::string_view folder, std::string_view root, std::int64_t levels);

// Adds each folder's bytes to duplicateMemberBytes along the same chain from that folder up.
void addDuplicateBytes(const std::unordered_map<std::string_view, std::int64_t>& bytesByFolder,
                       std::string_view throughRoot, DirectoryAggregateTable& directories);

// The category with the most bytes (ties: the earlier wire name); a folder without files or links
// takes the category of its own path and kind.
FileCategory dominantCategory(const DirectoryAggregate& aggregate);

} // namespace NativeFileScanner

} // namespace quorvane
