#include "engine/scan/scan_kpis.h"

#include <algorithm>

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

std::string smallFilesSentence(const NumberLocale& locale) {
    // A file below the minimum is never a candidate at any depth; only a whole folder tree's
    // fingerprint reads it.
    return QVStrings::format("duplicates.small_files",
                             "Einzelne Dateien unter %@ werden nicht auf Duplikate verglichen; sie zählen nur in "
                             "identischen Ordnerbäumen mit.",
                             {formatBytes(NativeScanOptions::application().minimumExactDuplicateFileSize, locale)},
                             locale);
}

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

std::vector<KPIValue> scanKPIs(std::int64_t allocatedBytes, const std::vector<ScanNode>& /*nodes*/, double coverage,
                               std::int64_t inaccessibleItems, const DuplicateFigures& duplicates,
                               const ExactDirectoryAnalysis& directoryAnalysis, std::int64_t minimumDuplicateFileSize,
                               const NumberLocale& locale) {
    const std::vector<ExactDirectoryGroup> maximal = directoryAnalysis.maximalGroups();
    std::int64_t exactFolderBytes = 0;
    for (const ExactDirectoryGroup& g : maximal) {
        const auto extraRoots = std::max<std::int64_t>(static_cast<std::int64_t>(g.paths.size()) - 1, 0);
        exactFolderBytes = saturatingAdd(exactFolderBytes, saturatingMul(extraRoots, g.logicalBytesPerRoot));
    }
    const auto groupCount = static_cast<double>(duplicates.groupCount + static_cast<std::int64_t>(maximal.size()));
    // Space over space: a sparse copy's logical size can be thousands of times the space it takes,
    // so logical bytes over allocated ones mean nothing. Each file's space is counted once on both
    // sides, so the share stays within 100; the bound only guards inputs that do not fit together.
    const double duplicateRatio = allocatedBytes < 1
                                      ? 0.0
                                      : std::min(100.0, static_cast<double>(duplicates.allocatedRedundantBytes) /
                                                            static_cast<double>(allocatedBytes) * 100.0);

    const ByteMetric indexed = byteMetric(allocatedBytes);
    const ByteMetric folders = byteMetric(exactFolderBytes);
    std::vector<KPIValue> tiles{
        KPIValue{"indexed-size", "Erfasst", indexed.value, indexed.unit, std::string("belegte Bytes"), "internaldrive",
                 std::nullopt},
        KPIValue{"exact-folder-bytes", "Exakte Ordner", folders.value, folders.unit,
                 std::string("logische Überschneidung · größte Wurzeln"), "folder.fill.badge.questionmark",
                 CleanupRisk::review},
        KPIValue{"exact-groups", "Exakte Gruppen", groupCount, "", std::string("Datei- und maximale Ordnergruppen"),
                 "point.3.filled.connected.trianglepath.dotted", CleanupRisk::conditionalLow},
        KPIValue{"duplicate-ratio", "Duplikatanteil", duplicateRatio, "%",
                 QVStrings::format("scan.kpi.duplicates.delta", "exakt verifiziert · automatisch ab %@",
                                   {formatBytes(minimumDuplicateFileSize, locale)}, locale),
                 "square.on.square", CleanupRisk::conditionalLow},
    };
    if (duplicates.probableGroupCount > 0) tiles.push_back(probableGroupsKPI(duplicates.probableGroupCount));
    tiles.push_back(KPIValue{"coverage", "Abdeckung", coverage, "%",
                             QVStrings::format("scan.kpi.coverage.skipped", "%@ Elemente übersprungen",
                                               {locale.integer(inaccessibleItems, true)}, locale),
                             "scope", std::nullopt});
    return tiles;
}

} // namespace quorvane::NativeFileScanner
