#pragma once

#include <cstdint>
#include <string>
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
// of folders that led to a file among the largest are kept once it is left. Memory: `keep` files,
// the open folders, and the left folders of files that were among the largest, pruned back to those
// of the kept files whenever they double.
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
    // kept. `shown` is then held to `fileLimit` files, the largest. True when a file was left out
    // for a bound.
    bool finish(std::vector<FileDraft>& shown, std::int64_t fileLimit, DirectoryAggregateTable& table,
                std::vector<const DirectoryAggregate*>& order);

private:
    struct Open {
        DirectoryAggregate sums; // path, parent path and name only once it is wanted
        std::size_t pathLength = 0;
        std::size_t parentLength = 0;
        bool wanted = false; // holds a file that was among the largest when offered
    };
    void close();
    void offer(const WalkItem& item, FileCategory category);
    void prune();

    std::int64_t m_maxDepth;
    std::size_t m_keep;
    Timestamp m_now;
    std::vector<Open> m_open;      // the open folders below the visual depth, outermost first
    std::vector<FileDraft> m_heap; // the largest so far, the smallest on top
    std::unordered_map<std::string, DirectoryAggregate> m_left; // wanted folders the walk has left
    std::size_t m_pruneAt = 0;
};

} // namespace quorvane
