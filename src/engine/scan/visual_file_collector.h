#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scan/directory_aggregate.h"
#include "engine/scan/duplicate_inputs.h"
#include "engine/scan/file_draft.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Keeps the largest files per folder and in total while the walk offers them, holding at most
// twice the total limit between prunes.
struct VisualFileCollector {
    std::int64_t fileLimit = 1;
    std::int64_t perDirectoryLimit = 4;
    std::unordered_map<std::string, std::vector<FileDraft>> filesByParent;
    std::int64_t storedFileCount = 0;
    bool didDropFiles = false;
    // The total limit cut a kept file: the file budget was reached. A full folder's refusals alone
    // (its children shown up to the per-folder limit) do not set it.
    bool reachedFileLimit = false;

    // Keeps the file while its folder has room; in a full folder it replaces the first smallest
    // kept file only when strictly larger, else it is refused. Either way a full folder drops one.
    void insert(FileDraft file);
    // Keeps the fileLimit largest by allocated bytes, equal sizes by NFC path ascending.
    void pruneToLimit();
    // The kept files, pruned to fileLimit; bucket order carries no meaning.
    std::vector<FileDraft> finalizedFiles();
    // The same files in the same order, moved out; the collector is left empty.
    std::vector<FileDraft> takeFinalizedFiles();
};

// How many of a scope's largest files become nodes wherever they lie (at most the file budget).
inline constexpr std::size_t kLargestFilesAtAnyDepth = 1000;

// The largest regular files below the visual depth, where the visual file collector is offered
// none, with the sums of the folders that lead to them: the largest files of a scope become nodes
// wherever they lie, each under the chain of folders that holds it, so that every folder still adds
// up. The walk hands it every item deeper than the visual depth, in its pre-order; a folder's sums
// are kept on a stack while the walk is inside it (a few integer updates per item) and only those
// of folders that led to a file among the largest are kept once it is left. Folders and files are
// kept by name under their folder's index, never by path: a path is built only for what becomes a
// node, so that a chain of folders thousands deep costs memory in proportion to its depth, not to
// the sum of its paths. Memory: `keep` files, the open folders, and the folders of files that were
// among the largest, pruned back to those of the kept files whenever they double.
class DeepFileCollector {
public:
    DeepFileCollector(std::int64_t maximumVisualDepth, std::size_t keep, Timestamp now);

    // Closes the folders the walk has left before an item at `depth` (any depth): call it for every
    // item, before the item itself.
    void reach(std::int64_t depth);
    // An item below the visual depth. `parentAggregated`: the folder at the visual depth that holds
    // an item one level below it has an aggregate (an item deeper is followed when its parent was).
    void add(const WalkItem& item, FileCategory category, bool parentAggregated);

    // The walk is over. Of the files kept here, those among the `keep` largest of them and `shown`
    // (the visual files) together join `shown`, with the folders that lead to them from the visual
    // depth as aggregates of `table` (appended to `order`), at most eight such folders per file
    // kept and their paths within kChainPathBytes together. `shown` is then held to `fileLimit`
    // files, the largest. True when a file was left out for a bound.
    bool finish(std::vector<FileDraft>& shown, std::int64_t fileLimit, DirectoryAggregateTable& table,
                std::vector<const DirectoryAggregate*>& order);

    // What the folders that become aggregates may take in path text together (each path is kept
    // by its aggregate and shown by its node): far beyond any real tree's, the bound of a chain of
    // folders thousands deep, whose paths would otherwise add up with the square of its depth.
    static constexpr std::size_t kChainPathBytes = std::size_t{16} << 20;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A folder that led to a file among the largest: its name under its parent's index, or, one
    // level below the visual depth (no parent here), its whole path.
    struct Folder {
        std::string text;
        std::uint32_t parent = kNone;
        std::size_t pathLength = 0;
        DirectoryAggregate sums; // complete once the walk has left it
    };
    // A file among the largest so far: its name in its folder (kNone: directly in a folder at the
    // visual depth, whose path it keeps).
    struct File {
        std::string name;
        std::string parentPath; // only without a folder here
        std::uint32_t folder = kNone;
        std::int64_t depth = 0;
        FileCategory category = FileCategory::other;
        std::int64_t logicalBytes = 0;
        std::int64_t allocatedBytes = 0;
        std::optional<Timestamp> modifiedAt;
    };
    struct Open {
        DirectoryAggregate sums; // sums only: its path and name are kept once it is wanted
        std::size_t pathLength = 0;
        std::size_t parentLength = 0;
        std::uint32_t folder = kNone; // its Folder once a file among the largest lies in it
    };
    void close();
    void offer(const WalkItem& item, FileCategory category);
    std::uint32_t wantOpenFolders(std::string_view path);
    void prune();
    std::string folderPath(std::uint32_t folder) const;
    std::string filePath(const File& file) const;
    // Largest first; equal sizes by path, so that the choice does not depend on the walk's order.
    bool ranksBefore(const File& a, const File& b) const;
    FileDraft draftOf(File file, const std::vector<std::string>& paths) const;
    void dropBeyondKeep(std::vector<File>& deep, const std::vector<FileDraft>& shown) const;
    std::vector<bool> fitChains(std::vector<File>& deep, bool& leftOut) const;
    std::vector<std::string> chainPaths(const std::vector<bool>& inChain) const;

    std::int64_t m_maxDepth;
    std::size_t m_keep;
    Timestamp m_now;
    std::vector<Open> m_open;      // the open folders below the visual depth, outermost first
    std::vector<File> m_heap;      // the largest so far, the one ranking last on top
    std::vector<Folder> m_folders; // a parent before its children
    std::size_t m_pruneAt = 0;
};

} // namespace quorvane
