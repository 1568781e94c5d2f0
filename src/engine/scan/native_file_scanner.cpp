#include "engine/scan/native_file_scanner.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/model/folder_match_kind.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/processor_count.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/scan/node_rules.h"
#include "engine/scan/reclaimable_classifier.h"
#include "engine/scan/removal_measure.h"
#include "engine/scan/scan_walk.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/parallel_for.h"
#include "engine/support/saturating.h"
#include "engine/support/uuid.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

namespace {

constexpr std::string_view kOutOfMemoryText =
    "Der Scan wurde beendet, weil der Arbeitsspeicher nicht ausreicht. Bitte einen kleineren Ordner scannen.";

// The resolved root with its probes.
struct ScanRoot {
    std::string path;
    std::optional<RootValues> values;
};

// Standardised, links resolved; a root that realpath cannot resolve stays as written. Each probe's
// failure is swallowed: the scan then goes on without volume facts.
ScanRoot resolveRoot(std::string_view rootPath) {
    ScanRoot root{resolvedRootPath(rootPath), std::nullopt};
    if (root.path.empty()) { // nothing left once normalized (an empty path resolves to nothing)
        throw NativeScanError(NativeScanError::Kind::rootIsNotDirectory);
    }
    const auto facts = platform::itemFacts(root.path);
    if (!facts || !facts->isDirectory()) {
        throw NativeScanError(NativeScanError::Kind::rootIsNotDirectory);
    }
    if (const auto volume = platform::volumeFacts(root.path)) {
        root.values = RootValues{*facts, *volume};
    }
    return root;
}

// What the analyses share: the content-hash cache (when one opens), the volume it is keyed by,
// and the hashing threads.
struct AnalysisContext {
    std::unique_ptr<ContentHashCache> hashCache;
    std::optional<std::string> volumeUUID;
    std::int64_t workerLimit = 1;
};

AnalysisContext analysisContext(const ScanRoot& root, const NativeScanOptions& options) {
    AnalysisContext context;
    if (root.values) {
        context.volumeUUID = root.values->volume.uuid;
    }
    if (const auto& cachePath = options.contentHashCachePath) {
        try {
            context.hashCache = std::make_unique<ContentHashCache>(*cachePath);
        } catch (...) {
            context.hashCache.reset(); // scan without a cache, as if none was asked for
        }
    }
    // A network volume answers slowly but in parallel: 12 requests in flight. Locally the reads
    // compete with the walk's own threads and the disk: the processors minus two, one to four.
    const bool isNotLocal = root.values && !root.values->volume.isLocal;
    context.workerLimit = isNotLocal ? 12 : std::clamp<std::int64_t>(platform::activeProcessorCount() - 2, 1, 4);
    return context;
}

// The groups' members are tens of thousands of paths, made on several threads: freed on as many,
// a part of at least this many groups each, rather than one after another.
void freeGroups(std::vector<ExactDuplicateGroup>& groups) {
    constexpr std::size_t kGroupsFreedPerPart = 64;
    parallelForRanges(groups.size(), kGroupsFreedPerPart, platform::computeThreadCount(),
                      [&](std::size_t first, std::size_t last) {
                          for (std::size_t g = first; g < last; ++g) {
                              [[maybe_unused]] const ExactDuplicateGroup freed = std::move(groups[g]);
                          }
                      });
}

// The text before the last "/", "/" when that slash is the first character, the whole path without one.
std::string_view parentOfMember(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return path;
    }
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

ExactDuplicateAnalysis findDuplicateFiles(WalkResult& walk, const NativeScanOptions& options,
                                          const AnalysisContext& context, const NativeScanCancellation& cancellation,
                                          const NativeScanProgressHandler& progress, std::jthread& release) {
    ExactDuplicateAnalyzer::ProgressHandler report;
    if (progress) {
        report = [&progress](DuplicateAnalysisStage stage, std::int64_t processed, std::int64_t files,
                             std::int64_t bytes, const std::string& path, std::int64_t groups, std::int64_t redundant) {
            const bool verifying = stage == DuplicateAnalysisStage::verifying;
            progress(NativeScanProgress{.stage = verifying ? NativeScanStage::verifyingDuplicates
                                                           : NativeScanStage::screeningDuplicates,
                                        .discoveredItems = files,
                                        .discoveredFiles = processed,
                                        .allocatedBytes = bytes,
                                        .currentPathHint = pathHint(path),
                                        .verifiedDuplicateGroups = verifying ? std::optional(groups) : std::nullopt,
                                        .verifiedRedundantBytes = verifying ? std::optional(redundant) : std::nullopt});
        };
    }
    return ExactDuplicateAnalyzer::analyze(walk.duplicateInputs.takeCandidates(), options.duplicateVerification,
                                           context.workerLimit, context.hashCache.get(), context.volumeUUID,
                                           cancellation, report, &release);
}

ExactDirectoryAnalysis findIdenticalFolders(WalkResult& walk, const ExactDuplicateAnalysis& duplicates,
                                            const AnalysisContext& context, const NativeScanCancellation& cancellation,
                                            const NativeScanProgressHandler& progress) {
    ExactDirectoryAnalyzer::ProgressHandler report;
    if (progress) {
        const auto entryCount = static_cast<std::int64_t>(walk.duplicateInputs.entryCount());
        report = [&progress, entryCount](std::int64_t files, std::int64_t bytes, const std::string& path) {
            progress(NativeScanProgress{.stage = NativeScanStage::fingerprintingDirectories,
                                        .discoveredItems = entryCount,
                                        .discoveredFiles = files,
                                        .allocatedBytes = bytes,
                                        .currentPathHint = pathHint(path),
                                        .verifiedDuplicateGroups = std::nullopt,
                                        .verifiedRedundantBytes = std::nullopt});
        };
    }
    const std::vector<DirectoryFingerprintEntry> entries = walk.duplicateInputs.buildEntries();
    walk.duplicateInputs.releaseEntries();
    return ExactDirectoryAnalyzer::analyze(entries, duplicates.contentHashesByPath, context.hashCache.get(),
                                           context.volumeUUID, cancellation, report);
}

// Where each group's members begin in the run of all members, and one past the last.
std::vector<std::size_t> firstMembersOf(const std::vector<ExactDuplicateGroup>& groups) {
    std::vector<std::size_t> firstMember(groups.size() + 1, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        firstMember[g + 1] = firstMember[g] + groups[g].members.size();
    }
    return firstMember;
}

// Only the files that become nodes show their group: the others are looked up, not stored.
std::unordered_set<std::string_view> shownFilesOf(const WalkResult& walk) {
    std::unordered_set<std::string_view> shownFiles;
    shownFiles.reserve(walk.visualFiles.size());
    for (const FileDraft& file : walk.visualFiles) {
        shownFiles.insert(file.path);
    }
    return shownFiles;
}

// The walk's folders below the visual depth that have an aggregate: those that lead to one of the
// largest files (a few).
std::unordered_set<std::string_view> deepFoldersOf(const WalkResult& walk, std::int64_t maximumVisualDepth) {
    std::unordered_set<std::string_view> deepFolders;
    for (const auto& [path, aggregate] : walk.aggregates) {
        if (aggregate.depth > maximumVisualDepth) {
            deepFolders.insert(path);
        }
    }
    return deepFolders;
}

// The folder whose aggregate sums the bytes of a member in `folder`: the deepest aggregate below
// the visual depth on its chain, else `aggregated` (its folder's ancestor at the visual depth).
std::string_view summedAt(const std::unordered_set<std::string_view>& deepFolders, std::string_view folder,
                          std::string_view aggregated) {
    for (std::string_view at = folder; at.size() > aggregated.size() && !deepFolders.empty();) {
        if (deepFolders.contains(at)) {
            return at;
        }
        const std::size_t slash = at.find_last_of('/');
        if (slash == std::string_view::npos) {
            break;
        }
        at = at.substr(0, slash);
    }
    return aggregated;
}

// One part of the members mapped: its sums by folder and the shown members with their groups.
struct MappedPart {
    std::unordered_map<std::string_view, std::int64_t> bytesByFolder;
    std::vector<std::pair<std::string_view, std::size_t>> shown; // a member's path and its group
};

// Folders below the visual depth have no aggregate, nor files below it a node, but for those that
// lead to one of the largest files: a member below the visual depth then sums its bytes at the
// deepest of them on its chain. Each member's path is a memory read of its own: tens of thousands
// of them are mapped in parts on several threads, each part's sums and shown members kept apart
// (merged in the members' order by the caller).
std::vector<MappedPart> mapMembers(const WalkResult& walk, const std::vector<ExactDuplicateGroup>& groups,
                                   const std::vector<std::size_t>& firstMember,
                                   const std::unordered_set<std::string_view>& shownFiles,
                                   std::int64_t maximumVisualDepth) {
    const std::size_t members = firstMember.back();
    const std::int64_t aggregatedLevels = maximumVisualDepth + 1;
    const std::unordered_set<std::string_view> deepFolders = deepFoldersOf(walk, maximumVisualDepth);
    constexpr std::size_t kMembersPerPart = 4096;
    const std::size_t parts = parallelRangeCount(members, kMembersPerPart, platform::computeThreadCount());
    std::vector<MappedPart> mapped(parts);
    parallelFor(parts, parts, [&](std::size_t part, std::size_t) {
        const std::size_t first = members * part / parts;
        const std::size_t last = members * (part + 1) / parts;
        MappedPart& out = mapped[part];
        std::size_t g = static_cast<std::size_t>(std::upper_bound(firstMember.begin(), firstMember.end(), first) -
                                                 firstMember.begin()) -
                        1;
        for (std::size_t k = first; k < last; ++k) {
            while (k >= firstMember[g + 1]) {
                ++g;
            }
            const DuplicateFileCandidate& member = groups[g].members[k - firstMember[g]];
            const std::string_view folder = parentOfMember(member.path);
            const std::string_view aggregated =
                summedAt(deepFolders, folder, aggregatedFolder(folder, walk.rootPath, aggregatedLevels));
            if ((aggregated.size() == folder.size() || walk.showsFilesBelowVisualDepth) &&
                shownFiles.contains(member.path)) {
                out.shown.emplace_back(member.path, g);
            }
            std::int64_t& bytes = out.bytesByFolder[aggregated];
            bytes = saturatingAdd(bytes, groups[g].logicalBytesPerCopy);
        }
    });
    return mapped;
}

// The duplicate files mapped onto the walk's folders and shown files: members share folders, so
// their bytes are summed per folder first, then folded up the folders' chains, deepest first
// (addDuplicateBytes).
void mapDuplicatesOntoFolders(WalkResult& walk, const NativeScanOptions& options, ScanFindings& findings) {
    const std::vector<ExactDuplicateGroup>& groups = findings.duplicates.groups;
    const std::vector<std::size_t> firstMember = firstMembersOf(groups);
    const std::size_t members = firstMember.back();
    const std::unordered_set<std::string_view> shownFiles = shownFilesOf(walk);
    std::vector<MappedPart> mapped = mapMembers(walk, groups, firstMember, shownFiles, options.maximumVisualDepth);
    std::unordered_map<std::string_view, std::int64_t> duplicateBytesByFolder;
    findings.duplicateSummaries.reserve(std::min(members, shownFiles.size()));
    for (MappedPart& part : mapped) {
        for (const auto& [folder, bytes] : part.bytesByFolder) {
            std::int64_t& sum = duplicateBytesByFolder[folder];
            sum = saturatingAdd(sum, bytes);
        }
        for (const auto& [path, g] : part.shown) {
            const ExactDuplicateGroup& group = groups[g];
            findings.duplicateSummaries.insert_or_assign(
                std::string(path), DuplicateSummary{group.id, static_cast<std::int64_t>(group.members.size()),
                                                    group.logicalBytesPerCopy, 100});
        }
    }
    addDuplicateBytes(duplicateBytesByFolder, walk.rootPath, walk.aggregates);
}

// Duplicate files and identical folder trees, mapped onto the walk's files and folders; the
// folders' duplicate bytes are added to their aggregates. What the file analysis worked with is
// freed on `release` meanwhile.
ScanFindings analyze(WalkResult& walk, const NativeScanOptions& options, const AnalysisContext& context,
                     const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                     std::jthread& release) {
    ScanFindings findings;
    const bool analyzes = analyzesDuplicates(options.duplicateVerification);
    if (options.analyzeExactDuplicates && analyzes) {
        findings.duplicates = findDuplicateFiles(walk, options, context, cancellation, progress, release);
        findings.duplicateFigures = duplicateFigures(findings.duplicates);
    }
    walk.duplicateInputs.releaseCandidates();
    findings.usedHashCache =
        context.hashCache && findings.duplicates.hashedFiles + findings.duplicates.hashCacheHits >= 1;
    if (walk.duplicateInputs.hasEntries() && analyzes) {
        findings.directories = findIdenticalFolders(walk, findings.duplicates, context, cancellation, progress);
    }
    // The share counts what identical folders repeat too, each byte once with the file copies.
    if (options.analyzeExactDuplicates && analyzes) {
        findings.duplicateFigures = duplicateFigures(findings.duplicates, findings.directories);
    }
    walk.duplicateInputs.releaseEntries();
    // What removing the copies offered would not free, asked of their files alone.
    platform::RemovalSpaceMeter meter;
    NativeFileScanner::measureCopyRemoval(findings.duplicates.groups, meter);
    NativeFileScanner::measureFolderRemoval(findings.directories.groups, options.includeHidden, meter);
    findings.sawCompressedData = meter.sawCompressed();
    findings.unreadableFiles = saturatingAdd(findings.duplicates.unreadableFiles, findings.directories.unreadableFiles);
    mapDuplicatesOntoFolders(walk, options, findings);
    findings.folderMatches = folderMatchesOf(findings.directories.groups, walk.aggregates);
    return findings;
}

ScanSnapshot scanUnguarded(std::string_view rootPath, const NativeScanOptions& options,
                           const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                           const PartialResultHandler& partialResult, std::size_t prefetchWorkers,
                           const platform::CountedListings* countedListings) {
    const ScanRoot root = resolveRoot(rootPath);
    const AnalysisContext context = analysisContext(root, options);
    // A display-only scan reads no duplicate input: only their limits count, for the notes.
    WalkResult walked = walk(root.path, root.values, options, cancellation, progress, prefetchWorkers,
                             analyzesDuplicates(options.duplicateVerification), countedListings);

    const NumberLocale locale = NumberLocale::current();
    const SnapshotFrame frame{"scan-" + randomUUID(), Timestamp::now()};
    // A scan that looks for no duplicates finds nothing that changes a node: the final snapshot
    // takes over the preliminary one's nodes instead of building them again.
    std::vector<ScanNode> preliminaryNodes;
    const bool reusesNodes = !analyzesDuplicates(options.duplicateVerification);
    if (partialResult) {
        ScanSnapshot preliminary = assembleSnapshot(walked, nullptr, frame, options, locale);
        partialResult(preliminary);
        if (reusesNodes) {
            preliminaryNodes = std::move(preliminary.nodes);
        }
    }
    // Joined when the scan returns: the analysis's leftovers are freed while the findings are
    // mapped and the snapshot is made.
    std::jthread release;
    ScanFindings findings = analyze(walked, options, context, cancellation, progress, release);
    // Only the first duplicate groups become actions; the snapshot reads the others only for its
    // key figures, taken with the findings. The other groups (thousands of them, two texts per
    // copy) are freed beside the snapshot's making on a thread joined when the scan returns.
    std::vector<ExactDuplicateGroup>& groups = findings.duplicates.groups;
    std::jthread freeingOthers;
    if (groups.size() > maximumFileGroupActions) {
        const auto firstOther = groups.begin() + static_cast<std::ptrdiff_t>(maximumFileGroupActions);
        std::vector<ExactDuplicateGroup> others(std::make_move_iterator(firstOther),
                                                std::make_move_iterator(groups.end()));
        groups.erase(firstOther, groups.end());
        freeingOthers = std::jthread([others = std::move(others)]() mutable { freeGroups(others); });
    }
    if (progress) {
        progress(NativeScanProgress{.stage = NativeScanStage::aggregating,
                                    .discoveredItems = walked.acceptedItems,
                                    .discoveredFiles = walked.regularFiles,
                                    .allocatedBytes = walked.allocatedTotal,
                                    .currentPathHint = pathHint(walked.rootPath),
                                    .verifiedDuplicateGroups = std::nullopt,
                                    .verifiedRedundantBytes = std::nullopt});
    }
    ScanSnapshot snapshot = assembleSnapshot(walked, &findings, frame, options, locale,
                                             partialResult && reusesNodes ? &preliminaryNodes : nullptr);
    freeGroups(groups);
    return snapshot;
}

} // namespace

std::optional<ReclaimableKind> reclaimableMatch(std::string_view path, NodeKind kind, std::int64_t rootComponentCount,
                                                bool isTrash) {
    const auto match = isTrash ? std::optional(ReclaimableKind::trash) : ReclaimableClassifier::kindOfDirectory(path);
    // A protected place (system folders, libraries) is never offered for removal, whatever its
    // name; everything below it is protected too.
    if (!match || risk(path, kind) == CleanupRisk::protected_ ||
        !ReclaimableClassifier::isTopmostMatch(platform::pathComponentViews(path), rootComponentCount)) {
        return std::nullopt;
    }
    return match;
}

std::string resolvedRootPath(std::string_view rootPath) {
    const std::string normalized = platform::lexicallyNormalized(rootPath);
    return platform::realPath(normalized).value_or(normalized);
}

std::size_t defaultPrefetchWorkers() {
    // The walk's own thread keeps one processor busy, but the readers mostly wait in the kernel:
    // two of them beat one even on two processors. More than eight gain nothing; on a single
    // processor the walk does best on its own.
    const std::int64_t processors = platform::activeProcessorCount();
    return processors <= 1 ? 0 : static_cast<std::size_t>(std::clamp<std::int64_t>(processors - 1, 2, 8));
}

ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult) {
    return scan(rootPath, options, cancellation, progress, partialResult, defaultPrefetchWorkers());
}

ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult, std::size_t prefetchWorkers) {
    return scan(rootPath, options, cancellation, progress, partialResult, prefetchWorkers, nullptr);
}

ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult, std::size_t prefetchWorkers,
                  const platform::CountedListings* countedListings) {
    try {
        return scanUnguarded(rootPath, options.clamped(), cancellation, progress, partialResult, prefetchWorkers,
                             countedListings);
    } catch (const std::bad_alloc&) {
        // Whatever the walk or the analyses held is released by now; the caller gets a clear
        // error instead of an exception it cannot explain.
        throw Error(QVStrings::value(kOutOfMemoryText));
    }
}

DuplicateInputs collectDuplicateInputs(std::string_view rootPath, const NativeScanOptions& options,
                                       const NativeScanCancellation& cancellation, std::size_t prefetchWorkers) {
    const NativeScanOptions clamped = options.clamped();
    const ScanRoot root = resolveRoot(rootPath);
    return std::move(walk(root.path, root.values, clamped, cancellation, {}, prefetchWorkers).duplicateInputs);
}

} // namespace quorvane::NativeFileScanner
