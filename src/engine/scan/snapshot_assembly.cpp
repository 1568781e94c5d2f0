#include "engine/scan/snapshot_assembly.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/platform/file_path.h"
#include "engine/platform/processor_count.h"
#include "engine/scan/action_ranking.h"
#include "engine/scan/advisory_actions.h"
#include "engine/scan/compact_children.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/scan/free_capacity_node.h"
#include "engine/scan/reclaimable_actions.h"
#include "engine/scan/scan_kpis.h"
#include "engine/support/parallel_for.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/duplicate_verification_depth.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane {

namespace {

using NativeFileScanner::ReclaimableFolder;

// A snapshot offers at most this many reclaimable folders.
constexpr std::size_t kMaximumReclaimableFolders = 200;

std::string note(std::string_view key, std::string_view fallback, const std::vector<std::int64_t>& numbers,
                 const NumberLocale& locale) {
    std::vector<FormatArgument> arguments;
    arguments.reserve(numbers.size());
    for (const std::int64_t n : numbers) {
        arguments.emplace_back(locale.integer(n, true));
    }
    return QVStrings::substitute(QVStrings::text(key, fallback), arguments, locale);
}

// Folders on other file systems below the scope, named and not walked: their contents are in no
// figure of this scan.
std::string otherFileSystemsNote(std::int64_t folders, const NumberLocale& locale) {
    return QVStrings::plural("scan.note.other_file_systems", folders,
                             "%@ Ordner liegt auf einem anderen Dateisystem und wurde nicht erfasst",
                             "%@ Ordner liegen auf anderen Dateisystemen und wurden nicht erfasst", {}, locale);
}

// The notes of what the walk's limits cut away, and of a display-only scan.
std::vector<std::string> walkNotes(const WalkResult& walk, const NativeScanOptions& options,
                                   const NumberLocale& locale) {
    std::vector<std::string> notes;
    const DuplicateInputs& inputs = walk.duplicateInputs;
    if (inputs.candidateLimitReached()) {
        notes.push_back(
            note("scan.note.duplicate_limit",
                 "Die exakte Duplikatprüfung wurde zum Schutz des Arbeitsspeichers auf %@ Dateien begrenzt. "
                 "Für vollständige Ergebnisse bitte einen kleineren Ordner scannen.",
                 {options.maximumExactDuplicateCandidates}, locale));
    }
    if (inputs.entryLimitReached()) {
        notes.push_back(note("scan.note.folder_limit",
                             "Die Prüfung identischer Ordnerbäume wurde bei %@ Elementen beendet. Für diese Analyse "
                             "bitte einen kleineren Ordner scannen.",
                             {inputs.entriesAtLimit()}, locale));
    }
    if (!analyzesDuplicates(options.duplicateVerification)) {
        constexpr std::string_view displayOnly =
            "Nur-Anzeige-Scan: Die Speicherbelegung wurde vollständig erfasst, Duplikate und identische Ordnerbäume "
            "wurden nicht gesucht.";
        notes.push_back(note(displayOnly, displayOnly, {}, locale));
    }
    if (walk.otherFileSystemFolders > 0) {
        notes.push_back(otherFileSystemsNote(walk.otherFileSystemFolders, locale));
    }
    if (walk.visualDrop) {
        notes.push_back(note("scan.note.visual_limit",
                             "Die Treemap hält höchstens %@ Ordner und %@ einzelne Dateien im Arbeitsspeicher; "
                             "Gesamtgrößen und Anzahlen bleiben vollständig.",
                             {options.maximumVisualDirectoryNodes, options.maximumVisualFileNodes}, locale));
    }
    return notes;
}

// The limits that cut an analysis short, as the figures read them; the same as the notes say.
AnalysisLimits analysisLimitsOf(const WalkResult& walk, const NativeScanOptions& options) {
    AnalysisLimits limits;
    if (walk.duplicateInputs.candidateLimitReached()) {
        limits.duplicateCandidates = options.maximumExactDuplicateCandidates;
    }
    if (walk.duplicateInputs.entryLimitReached()) {
        limits.folderTreeEntries = walk.duplicateInputs.entriesAtLimit();
    }
    return limits;
}

struct Capacity {
    std::int64_t scannedAllocatedBytes = 0;
    std::int64_t freeBytes = 0;
    std::int64_t capacityBytes = 0;
    std::int64_t reservedBytes = 0;
    bool isVolumeScan = false;
};

// A volume scan shows its free space and capacity; a folder scan's capacity is what it holds. A
// volume's capacity is the device's, never more: what was scanned may count a block shared by
// clones or snapshots once for each file, and compressed data at its full size, so the scanned
// total can pass what the volume uses (the note says so) but never makes the volume larger.
Capacity capacityOf(const WalkResult& walk) {
    Capacity c;
    const auto root = walk.aggregates.find(walk.rootPath);
    c.scannedAllocatedBytes = root != walk.aggregates.end() ? root->second.allocatedBytes : walk.allocatedTotal;
    c.capacityBytes = c.scannedAllocatedBytes;
    c.isVolumeScan = walk.rootValues && walk.rootValues->volume.isVolumeRoot;
    if (c.isVolumeScan) {
        c.freeBytes = std::max<std::int64_t>(walk.rootValues->volume.availableCapacityBytes, 0);
        c.reservedBytes = std::max<std::int64_t>(walk.rootValues->volume.reservedCapacityBytes, 0);
        const std::int64_t total = walk.rootValues->volume.totalCapacityBytes;
        c.capacityBytes =
            total > 0 ? total
                      : std::max<std::int64_t>(
                            saturatingAdd(saturatingAdd(c.scannedAllocatedBytes, c.freeBytes), c.reservedBytes), 0);
    }
    return c;
}

// What the volume holding the root uses as df counts it (capacity less available and reserved);
// absent when its capacity is not known.
std::optional<std::int64_t> volumeUsedBytes(const WalkResult& walk) {
    if (!walk.rootValues || walk.rootValues->volume.totalCapacityBytes <= 0) {
        return std::nullopt;
    }
    const platform::VolumeFacts& volume = walk.rootValues->volume;
    const std::int64_t notUsed = saturatingAdd(std::max<std::int64_t>(volume.availableCapacityBytes, 0),
                                               std::max<std::int64_t>(volume.reservedCapacityBytes, 0));
    return std::max<std::int64_t>(saturatingSub(volume.totalCapacityBytes, notUsed), 0);
}

// When the scanned items take more than their whole volume uses, some blocks were counted more than
// once (clones, snapshots sharing extents) or at more than they take (compressed data): says so,
// with both figures, as a fact of the volume, not a limit of the scan.
std::optional<std::string> countedBeyondUsedNote(const WalkResult& walk, const Capacity& capacity,
                                                 const NumberLocale& locale) {
    const std::optional<std::int64_t> used = volumeUsedBytes(walk);
    if (!used || capacity.scannedAllocatedBytes <= *used) {
        return std::nullopt;
    }
    return QVStrings::format("scan.note.counted_beyond_used",
                             "Erfasst sind %@, der Datenträger belegt aber nur %@: Blöcke, die sich Dateien teilen "
                             "(Klone, Snapshots), und komprimiert gespeicherte Daten zählen hier bei jeder Datei "
                             "in voller Größe.",
                             {formatBytes(capacity.scannedAllocatedBytes, locale), formatBytes(*used, locale)}, locale);
}

// What a folder (or the scan root) holds in truth, beside the children its node list shows; its
// categories are read from the aggregate where needed, not copied here.
NativeFileScanner::ParentTotals totalsOf(const DirectoryAggregate& aggregate) {
    return NativeFileScanner::ParentTotals{
        .directItems = aggregate.directItems,
        .fileCount = aggregate.fileCount,
        .logicalBytes = aggregate.logicalBytes,
        .allocatedBytes = aggregate.allocatedBytes,
        .categories = {},
    };
}

// The folders the walk kept an aggregate of (within the visual depth, and below it those leading to
// one of the largest files), in the walk's order: the node list's first candidates.
std::vector<const DirectoryAggregate*> visualFolders(const WalkResult& walk) {
    std::vector<const DirectoryAggregate*> folders;
    folders.reserve(walk.aggregateOrder.size());
    for (const DirectoryAggregate* aggregate : walk.aggregateOrder) {
        if (aggregate->depth >= 0) {
            folders.push_back(aggregate);
        }
    }
    return folders;
}

// The node list's groups, numbered as they first come. A group is a parent identifier: "root" for
// depth 0, else "node-" + stableID(parent path), so equal hashes of the parent paths are equal
// identifiers. Each keeps its parent's aggregate, where the walk made one.
class NodeGroups {
public:
    explicit NodeGroups(const WalkResult& walk) : m_walk(walk) {
        const auto root = walk.aggregates.find(walk.rootPath);
        m_rootAggregate = root != walk.aggregates.end() ? &root->second : nullptr;
    }

    // The group of the items at the top level (`top`) or in the folder at `parentPath`.
    std::size_t groupOf(bool top, std::string_view parentPath) {
        if (top) {
            if (!m_topGroup) {
                m_topGroup = m_parents.size();
                add(true, 0, m_rootAggregate);
            }
            return *m_topGroup;
        }
        const std::uint64_t hash = NativeFileScanner::stableIDHash(parentPath);
        const auto [it, inserted] = m_groupOfHash.try_emplace(hash, m_parents.size());
        if (inserted) {
            m_key.assign(parentPath);
            const auto parent = m_walk.aggregates.find(m_key);
            add(false, hash, parent != m_walk.aggregates.end() ? &parent->second : nullptr);
        }
        return it->second;
    }

    std::size_t size() const { return m_parents.size(); }
    const DirectoryAggregate* rootAggregate() const { return m_rootAggregate; }
    const DirectoryAggregate* aggregate(std::size_t g) const { return m_aggregates[g]; }
    std::string parentID(std::size_t g) const {
        const auto& [top, hash] = m_parents[g];
        return top ? std::string("root") : "node-" + NativeFileScanner::stableIDOfHash(hash);
    }

private:
    void add(bool top, std::uint64_t hash, const DirectoryAggregate* aggregate) {
        m_parents.emplace_back(top, hash);
        m_aggregates.push_back(aggregate);
    }

    const WalkResult& m_walk;
    const DirectoryAggregate* m_rootAggregate = nullptr;
    std::vector<std::pair<bool, std::uint64_t>> m_parents; // (top level, hash)
    std::vector<const DirectoryAggregate*> m_aggregates;
    std::unordered_map<std::uint64_t, std::size_t> m_groupOfHash;
    std::optional<std::size_t> m_topGroup;
    std::string m_key; // one text for the look-ups, not one per group
};

// The candidates in node order, each an item of its parent's group: the folders, then the kept files.
std::vector<NativeFileScanner::CompactionItem>
itemsOf(const WalkResult& walk, const std::vector<const DirectoryAggregate*>& folders, NodeGroups& groups) {
    std::vector<NativeFileScanner::CompactionItem> items;
    items.reserve(folders.size() + walk.visualFiles.size());
    for (const DirectoryAggregate* a : folders) {
        // A node without a parent counts as a top-level one.
        items.push_back(
            {groups.groupOf(a->depth == 0 || !a->parentPath, a->parentPath ? *a->parentPath : std::string_view()),
             a->allocatedBytes, a->logicalBytes, a->fileCount, a->name});
    }
    for (const FileDraft& f : walk.visualFiles) {
        items.push_back({groups.groupOf(f.depth == 0, f.parentPath), f.allocatedBytes, f.logicalBytes,
                         f.kind == NodeKind::file ? 1 : 0, f.name});
    }
    // The top level holds what none of its listed items shows, even with none listed.
    if (groups.rootAggregate()) {
        groups.groupOf(true, {});
    }
    return items;
}

// By group: what its parent folder holds beyond the items listed in it, and that folder as an item.
struct GroupParents {
    std::vector<NativeFileScanner::CompactionRemainder> remainders;
    std::vector<std::optional<std::size_t>> parentItems;
};

// What the collector and the folder budget kept no node of joins its folder's roll-up, so that
// every folder's shown children add up to it: its sums less those of the items listed in it.
GroupParents groupParentsOf(const std::vector<NativeFileScanner::CompactionItem>& items, const NodeGroups& groups,
                            const std::vector<const DirectoryAggregate*>& folders) {
    const std::vector<NativeFileScanner::CompactionRemainder> listed =
        NativeFileScanner::listedSums(items, groups.size());
    // The folders are the first items, in their order.
    std::vector<std::pair<const DirectoryAggregate*, std::size_t>> itemOfFolder;
    itemOfFolder.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        itemOfFolder.emplace_back(folders[i], i);
    }
    std::sort(itemOfFolder.begin(), itemOfFolder.end());
    GroupParents parents{std::vector<NativeFileScanner::CompactionRemainder>(groups.size()),
                         std::vector<std::optional<std::size_t>>(groups.size())};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DirectoryAggregate* parent = groups.aggregate(g);
        if (!parent) {
            continue;
        }
        const NativeFileScanner::CompactionRemainder& sums = listed[g];
        parents.remainders[g] = NativeFileScanner::remainderBeyond(totalsOf(*parent), sums.items, sums.files,
                                                                   sums.logicalBytes, sums.allocatedBytes);
        const auto item = std::lower_bound(itemOfFolder.begin(), itemOfFolder.end(),
                                           std::pair<const DirectoryAggregate*, std::size_t>(parent, 0));
        if (item != itemOfFolder.end() && item->first == parent) {
            parents.parentItems[g] = item->second;
        }
    }
    return parents;
}

// What the planned node list is made from.
struct PlannedNodes {
    const WalkResult& walk;
    const ScanFindings* findings;
    const std::vector<const DirectoryAggregate*>& folders;
    const NodeGroups& groups;
    const NativeFileScanner::CompactionPlan& plan;
    // By folder: it shows a child of its own. One that shows none (at the visual depth, or with all
    // it holds left out) carries its categories on its own node.
    std::vector<bool> showsChildren;
    std::string scanVolumeID;
    const NumberLocale& locale;
};

ScanNode folderNode(const PlannedNodes& p, std::size_t i) {
    const DirectoryAggregate& aggregate = *p.folders[i];
    std::optional<DirectoryFingerprint> fingerprint;
    std::optional<FolderMatchSummary> match;
    if (p.findings) {
        const auto& byPath = p.findings->directories.fingerprintsByPath;
        if (const auto it = byPath.find(aggregate.path); it != byPath.end()) {
            fingerprint = it->second;
        }
        if (const auto it = p.findings->folderMatches.find(aggregate.path); it != p.findings->folderMatches.end()) {
            match = it->second;
        }
    }
    ScanNode folder = aggregate.node(fingerprint, match, p.scanVolumeID);
    folder.otherFileSystem = aggregate.otherFileSystem;
    if (!p.showsChildren[i] && !aggregate.otherFileSystem) {
        folder.categorySizes = aggregate.categoryBytes.sizes();
    }
    return folder;
}

ScanNode fileNode(const PlannedNodes& p, const FileDraft& file) {
    std::optional<DuplicateSummary> duplicate;
    if (p.findings) {
        if (const auto it = p.findings->duplicateSummaries.find(file.path);
            it != p.findings->duplicateSummaries.end()) {
            duplicate = it->second;
        }
    }
    return file.node(duplicate, p.scanVolumeID);
}

// A roll-up's sizes by category: its folder's less those of the children shown beside it.
std::vector<CategorySize> rollUpCategories(const PlannedNodes& p, std::size_t g) {
    const DirectoryAggregate* parent = p.groups.aggregate(g);
    if (!parent) {
        return {};
    }
    CategoryBytes rest = parent->categoryBytes;
    for (const std::size_t i : p.plan.groups[g].shown) {
        if (i < p.folders.size()) {
            rest.subtract(p.folders[i]->categoryBytes);
        } else {
            const FileDraft& f = p.walk.visualFiles[i - p.folders.size()];
            rest.subtract(f.category, f.logicalBytes, f.allocatedBytes, f.kind == NodeKind::file ? 1 : 0);
        }
    }
    return rest.sizes();
}

// One group's nodes from `at` on: its shown items, then its roll-up.
void makeGroup(const PlannedNodes& p, std::size_t g, std::size_t at, std::vector<ScanNode>& nodes) {
    const NativeFileScanner::CompactionPlan::Group& group = p.plan.groups[g];
    for (const std::size_t i : group.shown) {
        nodes[at++] = i < p.folders.size() ? folderNode(p, i) : fileNode(p, p.walk.visualFiles[i - p.folders.size()]);
    }
    if (group.folded > 0) {
        const bool alone = group.shown.empty() && !group.holdsRemainder;
        nodes[at] =
            NativeFileScanner::rollUpNode(p.groups.parentID(g), alone ? std::string("volume-local") : p.scanVolumeID,
                                          group, p.locale, rollUpCategories(p, g));
    }
}

// Each group's nodes from where the groups before it end: every node is made from the walk's
// records alone, so the groups are made in parts on several threads, each node written to its place.
std::vector<ScanNode> madeNodes(const PlannedNodes& p) {
    std::vector<std::size_t> groupStart(p.plan.groups.size() + 1, 0);
    for (std::size_t g = 0; g < p.plan.groups.size(); ++g) {
        const NativeFileScanner::CompactionPlan::Group& group = p.plan.groups[g];
        groupStart[g + 1] = groupStart[g] + group.shown.size() + (group.folded > 0 ? 1 : 0);
    }
    std::vector<ScanNode> nodes;
    nodes.reserve(groupStart.back() + 1); // and the free-space node
    nodes.resize(groupStart.back());
    constexpr std::size_t kGroupsPerPart = 256;
    parallelForRanges(p.plan.groups.size(), kGroupsPerPart, platform::computeThreadCount(),
                      [&](std::size_t first, std::size_t last) {
                          for (std::size_t g = first; g < last; ++g) {
                              makeGroup(p, g, groupStart[g], nodes);
                          }
                      });
    return nodes;
}

// The node list, compacted before any node is built: only the nodes shown are made, each once,
// in their final place. The same list as building every node and compacting them.
std::vector<ScanNode> nodesOf(const WalkResult& walk, const ScanFindings* findings, const Capacity& capacity,
                              const NativeScanOptions& options, const NumberLocale& locale) {
    const std::optional<std::string> volumeIdentifier =
        walk.rootValues ? std::optional(walk.rootValues->volume.identifier) : std::nullopt;
    const std::vector<const DirectoryAggregate*> folders = visualFolders(walk);
    NodeGroups groups(walk);
    const std::vector<NativeFileScanner::CompactionItem> items = itemsOf(walk, folders, groups);
    const GroupParents parents = groupParentsOf(items, groups, folders);
    // The free-space node's place is kept whether or not it comes.
    const NativeFileScanner::CompactionPlan plan =
        NativeFileScanner::planCompaction(items, groups.size(), options.maximumChildrenPerDirectory, parents.remainders,
                                          parents.parentItems, maximumNodeCount(options) - 1);
    const PlannedNodes planned{
        .walk = walk,
        .findings = findings,
        .folders = folders,
        .groups = groups,
        .plan = plan,
        .showsChildren = NativeFileScanner::showingChildren(plan, parents.parentItems, folders.size()),
        .scanVolumeID = NativeFileScanner::volumeID(volumeIdentifier),
        .locale = locale,
    };
    const std::optional<std::string> volumeName =
        walk.rootValues ? std::optional(walk.rootValues->volume.name) : std::nullopt;
    return NativeFileScanner::addingFreeCapacityNode(madeNodes(planned), capacity.isVolumeScan, capacity.freeBytes,
                                                     volumeIdentifier, volumeName, walk.rootPath);
}

// The scope's volume stores data compressed, or a file offered for removal has compressed blocks.
bool storesCompressed(const WalkResult& walk, const ScanFindings* findings) {
    return (walk.rootValues && walk.rootValues->volume.storesDataCompressed) || walk.sawCompressedData ||
           (findings && findings->sawCompressedData);
}

// The first reclaimable folders that can become actions (their files take space), at most 200.
std::vector<ReclaimableFolder> actionableReclaimableFolders(const WalkResult& walk) {
    std::vector<ReclaimableFolder> kept;
    for (const ReclaimableFolder& folder : walk.reclaimable) {
        if (kept.size() >= kMaximumReclaimableFolders) {
            break;
        }
        if (walk.aggregates.contains(folder.path) && NativeFileScanner::takesSpace(folder)) {
            kept.push_back(folder);
        }
    }
    return kept;
}

// Identical folders, duplicate files, reclaimable folders and advisories, ranked.
std::vector<NextBestAction> actionsOf(const WalkResult& walk, const ScanFindings& findings,
                                      const NativeScanOptions& options, const NumberLocale& locale) {
    std::vector<NextBestAction> actions =
        NativeFileScanner::directoryActions(findings.directories.maximalGroups(), locale);
    const auto append = [&actions](std::vector<NextBestAction> more) {
        actions.insert(actions.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(NativeFileScanner::fileActions(findings.duplicates.groups, locale));
    append(NativeFileScanner::reclaimableActions(actionableReclaimableFolders(walk), walk.aggregates, locale));
    append(NativeFileScanner::advisoryActions(walk.aggregates, walk.visualFiles, walk.referenceTime,
                                              options.advisoryMinimumColdBytes, options.advisoryMinimumOutlierBytes,
                                              locale, options.maximumVisualDepth));
    return NativeFileScanner::rankedActions(std::move(actions));
}

} // namespace

std::size_t maximumNodeCount(const NativeScanOptions& options) noexcept {
    const auto budget = [](std::int64_t limit) { return static_cast<std::uint64_t>(std::max<std::int64_t>(limit, 0)); };
    const std::uint64_t nodes =
        budget(options.maximumVisualDirectoryNodes) + budget(options.maximumVisualFileNodes) + 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(nodes, NativeFileScanner::kUnboundedNodes));
}

std::unordered_map<std::string, FolderMatchSummary> folderMatchesOf(const std::vector<ExactDirectoryGroup>& groups,
                                                                    const DirectoryAggregateTable& aggregates) {
    std::unordered_map<std::string, FolderMatchSummary> matches;
    std::vector<std::string> listed; // the node identifiers of a group's first roots
    for (const ExactDirectoryGroup& group : groups) {
        // A root's peers are the first roots but itself: one more identifier than a list holds.
        listed.clear();
        for (std::size_t i = 0; i < group.paths.size() && i <= kListedFolderMatchPeers; ++i) {
            listed.push_back("node-" + NativeFileScanner::stableID(group.paths[i]));
        }
        for (std::size_t i = 0; i < group.paths.size(); ++i) {
            const std::string& path = group.paths[i];
            if (!aggregates.contains(path)) {
                continue;
            }
            FolderMatchSummary match;
            match.groupID = group.id;
            match.kind = FolderMatchKind::exactDirectoryTree;
            for (std::size_t k = 0; k < listed.size() && match.peerNodeIDs.size() < kListedFolderMatchPeers; ++k) {
                if (k != i) {
                    match.peerNodeIDs.push_back(listed[k]);
                }
            }
            match.sharedBytes = group.logicalBytesPerRoot;
            match.sourceCoveredPercent = 100;
            match.targetCoveredPercent = 100;
            match.isMaximalRoot = group.isMaximal;
            match.rootCount = static_cast<std::int64_t>(group.paths.size());
            matches.insert_or_assign(path, std::move(match));
        }
    }
    return matches;
}

ScanSnapshot assembleSnapshot(const WalkResult& walk, const ScanFindings* findings, const SnapshotFrame& frame,
                              const NativeScanOptions& options, const NumberLocale& locale,
                              std::vector<ScanNode>* builtNodes) {
    const Capacity capacity = capacityOf(walk);
    // A folder on another file system was met and left out: the scan is short of it as of an
    // item it could not read.
    const std::int64_t inaccessible = saturatingAdd(
        saturatingAdd(walk.inaccessibleCount, findings ? findings->unreadableFiles : 0), walk.otherFileSystemFolders);
    const std::int64_t seen = saturatingAdd(walk.acceptedItems, inaccessible);
    const double coverage =
        seen == 0 ? 100.0 : static_cast<double>(walk.acceptedItems) / static_cast<double>(seen) * 100.0;

    // The walk's notes tell of limits; the hash cache's line only of how the run went.
    std::vector<std::string> notes = walkNotes(walk, options, locale);
    std::vector<AnalysisNoteKind> noteKinds(notes.size(), AnalysisNoteKind::limit);
    if (findings && findings->usedHashCache) {
        notes.push_back(note("scan.note.hash_cache", "Prüfsummen-Cache: %@ übernommen, %@ neu berechnet.",
                             {findings->duplicates.hashCacheHits, findings->duplicates.hashedFiles}, locale));
        noteKinds.push_back(AnalysisNoteKind::information);
    }
    if (std::optional<std::string> beyond = countedBeyondUsedNote(walk, capacity, locale)) {
        notes.push_back(std::move(*beyond));
        noteKinds.push_back(AnalysisNoteKind::information);
    }
    // A scope inside a trash that is not the trash (or its files/) offers no emptying: says why.
    const bool offersEmptying = !walk.reclaimable.empty() && walk.reclaimable.front().path == walk.rootPath;
    if (walk.scopeInTrash && !offersEmptying) {
        constexpr std::string_view inTrash =
            "Dieser Bereich liegt in einem Papierkorb: Seine Inhalte werden nicht als Kopien verglichen und hier "
            "nicht einzeln entfernt. Geleert wird ein Papierkorb nur als Ganzes, wenn er selbst oder sein Ordner "
            "„files“ gescannt wird.";
        notes.push_back(note(inTrash, inTrash, {}, locale));
        noteKinds.push_back(AnalysisNoteKind::information);
    }

    if (storesCompressed(walk, findings)) {
        notes.push_back(note("scan.note.compressed_volume",
                             "Dieser Datenträger speichert Daten komprimiert; die erwartete Einsparung kann geringer "
                             "ausfallen.",
                             {}, locale));
        noteKinds.push_back(AnalysisNoteKind::information);
    }

    ScanSnapshot snapshot;
    snapshot.scanID = frame.scanID;
    const std::string_view last = platform::lastPathComponent(walk.rootPath);
    snapshot.rootName = last.empty() ? walk.rootPath : std::string(last);
    snapshot.rootPath = NativeFileScanner::pathHint(walk.rootPath);
    snapshot.volumeName = walk.rootValues ? walk.rootValues->volume.name : snapshot.rootName;
    snapshot.scannedAt = frame.scannedAt;
    snapshot.totalCapacityBytes = capacity.capacityBytes;
    snapshot.scannedAllocatedBytes = capacity.scannedAllocatedBytes;
    snapshot.freeImmediateBytes = capacity.freeBytes;
    if (capacity.reservedBytes > 0) {
        snapshot.reservedCapacityBytes = capacity.reservedBytes;
    }
    snapshot.totalFileCount = walk.regularFiles;
    snapshot.totalFolderCount = walk.folderCount;
    snapshot.scopeInTrash = walk.scopeInTrash;
    if (!notes.empty()) {
        snapshot.analysisNotes = std::move(notes);
        snapshot.analysisNoteKinds = std::move(noteKinds);
    }
    const AnalysisLimits limits = analysisLimitsOf(walk, options);
    if (limits.any()) {
        snapshot.analysisLimits = limits;
    }
    snapshot.nodes = builtNodes ? std::move(*builtNodes) : nodesOf(walk, findings, capacity, options, locale);
    const ExactDirectoryAnalysis noDirectories;
    snapshot.kpis =
        NativeFileScanner::scanKPIs(capacity.scannedAllocatedBytes, snapshot.nodes, coverage, inaccessible,
                                    findings ? findings->duplicateFigures : NativeFileScanner::DuplicateFigures{},
                                    findings ? findings->directories : noDirectories,
                                    options.minimumExactDuplicateFileSize, locale, limits, walk.scopeInTrash);
    if (findings) {
        snapshot.actions = actionsOf(walk, *findings, options, locale);
    }
    return snapshot;
}

} // namespace quorvane
