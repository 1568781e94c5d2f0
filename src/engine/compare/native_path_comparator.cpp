/*
 * Finds files with equal content in two separate folders. compare() settles the scopes, scans both
 * for the snapshots it returns, then collects candidates in a second walk of each. The groups come
 * from these candidates alone: sizes found on one side only are dropped, the rest go through the
 * exact duplicate analysis, and groups with members on both sides are kept and sorted. The
 * cancellation token is handed to each scan, walk and analysis.
 */
#include "engine/compare/native_path_comparator.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/compare/path_comparison_error.h"
#include "engine/compare/scope_path.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/package_directory.h"
#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/unicode.h"
#include "engine/support/uuid.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/cancellation_poll.h"

namespace quorvane::NativePathComparator {

namespace {

constexpr std::int64_t kHashWorkers = 4;

void reportStep(const ProgressHandler& progress, std::string_view german) {
    // The German text is both the lookup key and the default. An empty handler is allowed and must
    // not be called, as an empty std::function throws.
    const std::string text = QVStrings::text(german, german);
    if (progress) {
        progress(text);
    }
}

// Ascending by the code points of the composed form; the exact bytes break ties between two
// forms of one name. Keys are computed once per path.
std::vector<std::string> sortedByComposedForm(std::vector<std::string> paths) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(paths.size());
    for (std::string& path : paths) {
        // The key has to be made before the path is moved away. Composed and decomposed "é" share
        // one key, so the pair comparison falls through to the original bytes, where the
        // decomposed form (starting with 0x65) comes before the composed one (0xC3).
        std::string key = unicode::nfcPerComponent(path);
        keyed.emplace_back(std::move(key), std::move(path));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

} // namespace

// Covers the two snapshot scans only. The walk in candidates() sets includeHidden for itself, so
// both places must change together or snapshots and groups would cover different files.
NativeScanOptions scanOptions() {
    NativeScanOptions options = NativeScanOptions::application();
    // As the window scans: on Linux caches, settings and repositories live in dot folders.
    options.includeHidden = true;
    return options;
}

std::vector<DuplicateFileCandidate> candidates(const std::string& scope, const NativeScanCancellation& cancellation) {
    const std::optional<platform::ItemFacts> root = platform::itemFacts(scope);
    if (!root || !root->isDirectory()) {
        throw PathComparisonError(PathComparisonError::Kind::unavailable, scope);
    }
    // Unreadable folders and items are passed over; only a walk that cannot start refuses.
    platform::DirectoryWalker walker(scope, platform::DirectoryWalkerOptions{.includeHidden = true},
                                     [](std::string_view, int) {});
    if (walker.rootError() != 0) {
        throw PathComparisonError(PathComparisonError::Kind::unavailable, scope);
    }
    std::vector<DuplicateFileCandidate> out;
    // Nothing in a trash is a copy, as in the scan: a scope inside one offers none, a trash inside a
    // scope (known by identity too) is passed over.
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    // Comes after the check of the walk's start, so a scope that cannot be opened is refused even
    // inside a trash instead of giving an empty list.
    if (trashes.enclosingTrashFolder(scope)) {
        return out;
    }
    platform::TrashLayoutRecords layoutRecords; // a trash's layout elsewhere: its items are no copies either
    while (walker.next()) {
        throwIfCancelled(cancellation);
        const platform::ItemFacts& facts = walker.facts();
        // Asked for folders and files alike, ahead of the type checks, because the records last
        // for the whole walk and both branches below need the answer.
        const bool inLayout = layoutRecords.partOf(walker.parentPath(), walker.name(), facts.isDirectory()) !=
                              platform::TrashLayoutPart::none;
        if (facts.isDirectory()) {
            // Skipping the descendants drops the whole subtree at once. A folder itself is never a
            // candidate, so the loop moves on in either case.
            if (inLayout || platform::hasPackageExtension(walker.name()) ||
                trashes.isTrashFolder(walker.path(), facts.device, facts.inode)) {
                walker.skipDescendants();
            }
            continue;
        }
        if (inLayout) {
            continue;
        }
        // Empty files are all equal to each other and would form groups that match 0 bytes.
        if (!facts.isRegularFile() || facts.size < 1) {
            continue;
        }
        out.push_back(DuplicateFileCandidate{
            .path = walker.path(),
            .logicalBytes = facts.size,
            .allocatedBytes = std::max<std::int64_t>(facts.allocatedBytes, 0),
            .identityKey = platform::identityKeyText(platform::volumeIdentifierText(facts.device), facts),
            .modifiedAtNs = std::nullopt,
        });
    }
    return out;
}

PathComparisonResult compare(std::string_view leftPath, std::string_view rightPath,
                             const NativeScanCancellation& cancellation, const ProgressHandler& progress) {
    // Both paths are made canonical first, so that two spellings of one folder are recognised as
    // the same scope.
    const std::string left = canonicalScopePath(leftPath);
    const std::string right = canonicalScopePath(rightPath);
    if (left == right) {
        throw PathComparisonError(PathComparisonError::Kind::identicalScopes);
    }
    // Checked in both directions, since either scope may be the outer one. With nested scopes a
    // single file would lie on both sides and count as its own copy.
    if (pathLiesInside(left, right) || pathLiesInside(right, left)) {
        throw PathComparisonError(PathComparisonError::Kind::nestedScopes);
    }

    const NativeScanOptions options = scanOptions();
    reportStep(progress, "Linker Bereich wird gescannt");
    ScanSnapshot leftSnapshot = NativeFileScanner::scan(left, options, cancellation);
    reportStep(progress, "Rechter Bereich wird gescannt");
    ScanSnapshot rightSnapshot = NativeFileScanner::scan(right, options, cancellation);

    reportStep(progress, "Bereichsübergreifende Kandidaten werden gesucht");
    std::vector<DuplicateFileCandidate> leftCandidates = candidates(left, cancellation);
    std::vector<DuplicateFileCandidate> rightCandidates = candidates(right, cancellation);

    // Only files of equal size can have equal content, so this saves hashing. Left sizes {10, 20}
    // and right sizes {20, 30} leave {20}; two left files of 10 bytes are dropped even if they
    // match each other. The path sets are filled here because the candidates are moved from below.
    std::unordered_set<std::int64_t> leftSizes;
    std::unordered_set<std::string> leftPaths;
    for (const DuplicateFileCandidate& c : leftCandidates) {
        leftSizes.insert(c.logicalBytes);
        leftPaths.insert(c.path);
    }
    std::unordered_set<std::int64_t> sharedSizes;
    std::unordered_set<std::string> rightPaths;
    for (const DuplicateFileCandidate& c : rightCandidates) {
        if (leftSizes.contains(c.logicalBytes)) {
            sharedSizes.insert(c.logicalBytes);
        }
        rightPaths.insert(c.path);
    }
    std::vector<DuplicateFileCandidate> kept;
    for (auto* side : {&leftCandidates, &rightCandidates}) {
        for (DuplicateFileCandidate& c : *side) {
            if (sharedSizes.contains(c.logicalBytes)) {
                kept.push_back(std::move(c));
            }
        }
        // Frees the remaining candidates of a side before the hashing starts.
        side->clear();
        side->shrink_to_fit();
    }

    reportStep(progress, "Prüfsummen der bereichsübergreifenden Kandidaten werden gebildet");
    // Handed over: the groups' members take the candidates' texts instead of copies.
    const ExactDuplicateAnalysis analysis = ExactDuplicateAnalyzer::analyze(
        std::move(kept), DuplicateVerificationDepth::exact, kHashWorkers, nullptr, std::nullopt, cancellation);

    std::vector<CrossScopeDuplicateGroup> groups;
    for (const ExactDuplicateGroup& group : analysis.groups) {
        std::vector<std::string> onLeft;
        std::vector<std::string> onRight;
        for (const DuplicateFileCandidate& member : group.members) {
            if (leftPaths.contains(member.path)) {
                onLeft.push_back(member.path);
            }
            if (rightPaths.contains(member.path)) {
                onRight.push_back(member.path);
            }
        }
        // Two equal files on the left can get this far when some other file on the right has their
        // size. Such a group lies within one scope and is dropped.
        if (onLeft.empty() || onRight.empty()) {
            continue;
        }
        groups.push_back(CrossScopeDuplicateGroup{
            .id = "cross-" + group.id,
            .logicalBytesPerFile = group.logicalBytesPerCopy,
            .leftPaths = sortedByComposedForm(std::move(onLeft)),
            .rightPaths = sortedByComposedForm(std::move(onRight)),
        });
    }
    // Sorts indices with their matched bytes, largest first, and the id decides ties. Groups
    // cross-b (50), cross-c (80) and cross-a (50) come out as c, a, b. The comparator reads ids
    // from the groups, so these may be moved only after the sort.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        order.emplace_back(groups[i].matchedBytes(), i);
    }
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        return groups[a.second].id < groups[b.second].id;
    });
    std::vector<CrossScopeDuplicateGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto& entry : order) {
        sorted.push_back(std::move(groups[entry.second]));
    }

    return PathComparisonResult{
        .id = "comparison-" + randomUUID(),
        .comparedAt = Timestamp::now(),
        .left = std::move(leftSnapshot),
        .right = std::move(rightSnapshot),
        .exactGroups = std::move(sorted),
    };
}

} // namespace quorvane::NativePathComparator
