/*
 * Turns the results of a scan into the tiles of its summary and the sentences that go with them.
 * The duplicate analyses are first reduced to a few counts and byte sums, with copies that lie
 * inside repeated folders taken out of the file groups so that no space is counted twice. Those
 * figures then enter the tile list together with the folder groups, the coverage and the limits
 * that cut a check short. A later full comparison can correct the finished list without building
 * it anew. The tile ids and the position of the first tile are relied on when tiles are found or
 * dropped.
 */
#include "engine/scan/scan_kpis.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/model/counted_once_savings.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_options.h"

namespace quorvane::NativeFileScanner {

DuplicateFigures duplicateFigures(const ExactDuplicateAnalysis& analysis) {
    // A sampled group may still differ in a byte no sample read: it is counted apart, never as exact.
    DuplicateFigures figures;
    for (const ExactDuplicateGroup& group : analysis.groups) {
        if (group.isByteVerified) {
            ++figures.groupCount;
            figures.allocatedRedundantBytes =
                saturatingAdd(figures.allocatedRedundantBytes, group.allocatedRedundantBytes());
        } else {
            ++figures.probableGroupCount;
        }
    }
    return figures;
}

namespace {

// The roots of the maximal folder groups that repeat another root, disjoint and in path order.
struct RepeatedRoots {
    // Views into the path strings of the analysis given to the constructor, which must outlive
    // this object.
    std::vector<std::string_view> paths;
    std::int64_t bytes = 0;

    explicit RepeatedRoots(const ExactDirectoryAnalysis& directories) {
        std::vector<std::pair<std::string_view, std::int64_t>> roots;
        for (const ExactDirectoryGroup& group : directories.groups) {
            // A nested group is skipped because its maximal group already covers the space, and a
            // single root repeats nothing.
            if (!group.isMaximal || group.paths.size() < 2) continue;
            // A root without a recorded size, or with a negative one, counts as 0 but still takes
            // part as a path.
            const auto allocatedOf = [&group](std::size_t i) {
                return i < group.allocatedBytesPerPath.size()
                           ? std::max<std::int64_t>(group.allocatedBytesPerPath[i], 0)
                           : 0;
            };
            // Picks the largest root to keep, the first one on a tie. Roots of 40, 100 and 60
            // bytes keep the 100 and list the other two as repeated, 100 bytes together.
            std::size_t kept = 0;
            for (std::size_t i = 1; i < group.paths.size(); ++i) {
                if (allocatedOf(i) > allocatedOf(kept)) kept = i;
            }
            for (std::size_t i = 0; i < group.paths.size(); ++i) {
                if (i != kept) roots.emplace_back(group.paths[i], allocatedOf(i));
            }
        }
        std::sort(roots.begin(), roots.end(),
                  [](const auto& a, const auto& b) { return pathSortsBefore(a.first, b.first); });
        // Maximal groups do not nest; should two roots still, the outer one holds the inner's bytes.
        for (const auto& [path, allocated] : roots) {
            // Comparing with the last accepted root alone relies on the sort placing a folder
            // ahead of what lies inside it. A path listed twice is dropped here as well, since
            // equal paths count as inside.
            if (!paths.empty() && isSameOrInsidePath(path, paths.back())) continue;
            paths.push_back(path);
            bytes = saturatingAdd(bytes, allocated);
        }
    }

    // Binary search: as the roots are disjoint and sorted, only the last one that does not sort
    // after `path` can contain it. A root holds itself too.
    bool holds(std::string_view path) const {
        const auto after =
            std::upper_bound(paths.begin(), paths.end(), path,
                             [](std::string_view p, std::string_view root) { return pathSortsBefore(p, root); });
        return after != paths.begin() && isSameOrInsidePath(path, *(after - 1));
    }
};

} // namespace

DuplicateFigures duplicateFigures(const ExactDuplicateAnalysis& analysis, const ExactDirectoryAnalysis& directories) {
    const RepeatedRoots repeated(directories);
    DuplicateFigures figures;
    // Starts from the folders' share; the loop adds only what file copies repeat outside those
    // roots.
    figures.allocatedRedundantBytes = repeated.bytes;
    for (const ExactDuplicateGroup& group : analysis.groups) {
        if (!group.isByteVerified) {
            ++figures.probableGroupCount;
            continue;
        }
        // Counted even when its copies add no bytes because they lie in repeated roots.
        ++figures.groupCount;
        // The copies outside the repeated roots: all but the one taking the most space repeat it.
        std::int64_t sum = 0;
        std::int64_t largest = 0;
        bool any = false;
        for (const DuplicateFileCandidate& member : group.members) {
            // Copies in a kept root are not skipped. Take A/f, B/f and C/f of 10 bytes each, with
            // B a repeat of A: B/f is already in the folder sum, A/f and C/f give 20 - 10 = 10, so
            // the total is 20.
            if (repeated.holds(member.path)) continue;
            const std::int64_t allocated = std::max<std::int64_t>(member.allocatedBytes, 0);
            sum = saturatingAdd(sum, allocated);
            largest = any ? std::max(largest, allocated) : allocated;
            any = true;
        }
        if (any) figures.allocatedRedundantBytes = saturatingAdd(figures.allocatedRedundantBytes, sum - largest);
    }
    return figures;
}

std::string smallFilesSentence(const NumberLocale& locale) {
    // A file below the minimum is never a candidate at any depth; only a whole folder tree's
    // fingerprint reads it.
    return QVStrings::format("duplicates.small_files",
                             "Einzelne Dateien unter %@ werden nicht auf Duplikate verglichen; sie zählen nur in "
                             "identischen Ordnerbäumen mit.",
                             {formatBytes(NativeScanOptions::application().minimumExactDuplicateFileSize, locale)},
                             locale);
}

// Works on the finished list, so the tile is found by the id that probableGroupsKPI gives it. A
// value of 3 becomes 2, a value of 1 removes the tile, and a list without the tile comes back
// unchanged.
std::vector<KPIValue> withoutDisprovedSampledGroup(std::vector<KPIValue> tiles) {
    const auto found =
        std::find_if(tiles.begin(), tiles.end(), [](const KPIValue& tile) { return tile.id == "probable-groups"; });
    if (found == tiles.end()) return tiles;
    if (found->value <= 1) {
        tiles.erase(found);
    } else {
        found->value -= 1;
    }
    return tiles;
}

KPIValue probableGroupsKPI(std::int64_t count) {
    return KPIValue{"probable-groups",
                    "Wahrscheinliche Kopien",
                    static_cast<double>(count),
                    "",
                    QVStrings::text("scan.kpi.probable.delta", "nur Stichproben · nicht als exakt gezählt"),
                    "square.dashed",
                    CleanupRisk::review};
}

namespace {

// The delta lines of the tiles a limit cut short: what the figure covers, never a full check.
std::string candidatesChecked(std::int64_t candidates, const NumberLocale& locale) {
    return QVStrings::format("scan.kpi.duplicates.limited", "nur die %@ größten Dateien geprüft",
                             {locale.integer(candidates, true)}, locale);
}

std::string folderCheckStopped(std::int64_t entries, const NumberLocale& locale) {
    return QVStrings::format("scan.kpi.folders.stopped", "Prüfung bei %@ Elementen beendet",
                             {locale.integer(entries, true)}, locale);
}

// The case of both limits must be tested first, or the line would name only one of them. Whether a
// limit is present decides, not its number.
std::string groupsDelta(const AnalysisLimits& limits, const NumberLocale& locale) {
    if (limits.duplicateCandidates && limits.folderTreeEntries) {
        return QVStrings::text("scan.kpi.groups.both_limited", "Datei- und Ordnerprüfung begrenzt");
    }
    if (limits.duplicateCandidates) return candidatesChecked(*limits.duplicateCandidates, locale);
    if (limits.folderTreeEntries) {
        return QVStrings::format("scan.kpi.groups.folders_stopped", "Ordnerprüfung bei %@ Elementen beendet",
                                 {locale.integer(*limits.folderTreeEntries, true)}, locale);
    }
    return "Datei- und maximale Ordnergruppen";
}

} // namespace

std::vector<KPIValue> scanKPIs(std::int64_t allocatedBytes, const std::vector<ScanNode>& /*nodes*/, double coverage,
                               std::int64_t inaccessibleItems, const DuplicateFigures& duplicates,
                               const ExactDirectoryAnalysis& directoryAnalysis, std::int64_t minimumDuplicateFileSize,
                               const NumberLocale& locale, const AnalysisLimits& limits, bool nothingCompared) {
    const std::vector<ExactDirectoryGroup> maximal = directoryAnalysis.maximalGroups();
    // Logical bytes of all roots but one per group: three roots of 100 bytes add 200. This is a
    // different measure from the allocated bytes behind the duplicate ratio, so the two tiles need
    // not match.
    std::int64_t exactFolderBytes = 0;
    for (const ExactDirectoryGroup& g : maximal) {
        // The count is made signed before 1 is subtracted; an empty group then gives -1, raised to
        // 0, instead of wrapping to a huge number.
        const auto extraRoots = std::max<std::int64_t>(static_cast<std::int64_t>(g.paths.size()) - 1, 0);
        exactFolderBytes = saturatingAdd(exactFolderBytes, saturatingMul(extraRoots, g.logicalBytesPerRoot));
    }
    // File groups and maximal folder groups together; sampled groups are left out and get their
    // own tile below.
    const auto groupCount = static_cast<double>(duplicates.groupCount + static_cast<std::int64_t>(maximal.size()));
    // Space over space: a sparse copy's logical size can be thousands of times the space it takes,
    // so logical bytes over allocated ones mean nothing. Each file's space is counted once on both
    // sides, so the share stays within 100; the bound only guards inputs that do not fit together.
    const double duplicateRatio = allocatedBytes < 1
                                      ? 0.0
                                      : std::min(100.0, static_cast<double>(duplicates.allocatedRedundantBytes) /
                                                            static_cast<double>(allocatedBytes) * 100.0);
    // One skipped item among billions still leaves the scan short of everything.
    if (inaccessibleItems > 0 && !(coverage < 100.0)) coverage = std::nextafter(100.0, 0.0);

    // Each size is scaled by itself, so the two tiles may carry different units.
    const ByteMetric indexed = byteMetric(allocatedBytes);
    const ByteMetric folders = byteMetric(exactFolderBytes);
    std::vector<KPIValue> tiles{
        KPIValue{"indexed-size", "Erfasst", indexed.value, indexed.unit, std::string("belegte Bytes"), "internaldrive",
                 std::nullopt},
        KPIValue{"exact-folder-bytes", "Exakte Ordner", folders.value, folders.unit,
                 limits.folderTreeEntries ? folderCheckStopped(*limits.folderTreeEntries, locale)
                                          : std::string("logische Überschneidung · größte Wurzeln"),
                 "folder.fill.badge.questionmark", CleanupRisk::review},
        KPIValue{"exact-groups", "Exakte Gruppen", groupCount, "", groupsDelta(limits, locale),
                 "point.3.filled.connected.trianglepath.dotted", CleanupRisk::conditionalLow},
        KPIValue{"duplicate-ratio", "Duplikatanteil", duplicateRatio, "%",
                 limits.duplicateCandidates
                     ? candidatesChecked(*limits.duplicateCandidates, locale)
                     : QVStrings::format("scan.kpi.duplicates.repeated",
                                         "Dateikopien ab %@ und identische Ordner · exakt verifiziert",
                                         {formatBytes(minimumDuplicateFileSize, locale)}, locale),
                 "square.on.square", CleanupRisk::conditionalLow},
    };
    // Depends on the indexed size being the first tile in the list above.
    if (nothingCompared) tiles.resize(1); // the indexed size alone, then coverage
    if (duplicates.probableGroupCount > 0 && !nothingCompared) {
        tiles.push_back(probableGroupsKPI(duplicates.probableGroupCount));
    }
    // Added after the cut and after the sampled groups, so it closes the list in every case.
    tiles.push_back(KPIValue{"coverage", "Abdeckung", coverage, "%",
                             QVStrings::plural("scan.kpi.coverage.skipped", inaccessibleItems,
                                               "%@ Element übersprungen", "%@ Elemente übersprungen", {}, locale),
                             "scope", std::nullopt});
    return tiles;
}

} // namespace quorvane::NativeFileScanner
