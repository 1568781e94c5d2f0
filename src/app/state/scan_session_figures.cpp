/*
 * Derives the figures and texts of a scan from the session's state, changing nothing. While a scan
 * runs they come from its progress, whose two counters mean different things from stage to stage;
 * otherwise they come from the snapshot and the delta. Most texts for a running scan depend on
 * isScanning, so a quiet refresh gets a single status line and no fraction or live duplicate
 * figures. Sums and signs are guarded against integer overflow.
 */
#include <algorithm>
#include <limits>

#include "app/state/scan_session.h"
#include "app/state/share_figure.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Returns a pointer into the snapshot's own list, valid until that snapshot is replaced or
// changed, or null when neither tile exists. Where both IDs occur, the first in list order wins.
const KPIValue* coverageTile(const ScanSnapshot& snapshot) {
    const auto found = std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(),
                                    [](const KPIValue& kpi) { return kpi.id == "coverage" || kpi.id == "unreadable"; });
    return found == snapshot.kpis.end() ? nullptr : &*found;
}

// The German text is lookup key and fallback at once, so rewording it here also changes the key.
std::string sameText(const char* german) { return QVStrings::text(german, german); }

std::string groupedInteger(std::int64_t value) { return NumberLocale::current().integer(value, true); }

std::int64_t magnitude(std::int64_t value) {
    // The smallest value has no positive counterpart in 64 bits, and negating it would overflow;
    // the largest value, one less than the true magnitude, stands in.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

// "−" is U+2212, the typographic minus; no sign for 0.
std::string signText(std::int64_t value) {
    if (value > 0) return "+";
    if (value < 0) return "\u2212";
    return "";
}

// Neither its space nor its number of files moved: "0.0 B · 0 Dateien" would say nothing.
bool isUnchanged(const ScanDelta& delta) { return delta.allocatedBytes == 0 && delta.fileCount == 0; }

bool isCapacityKind(NodeKind kind) {
    return kind == NodeKind::capacityFree || kind == NodeKind::capacityPurgeable ||
           kind == NodeKind::capacityUnattributed;
}

} // namespace

std::optional<double> ScanSession::scanFraction() const {
    if (!m_isScanning || !m_scanProgress) return std::nullopt;
    const NativeScanProgress& progress = *m_scanProgress;
    switch (progress.stage) {
    case NativeScanStage::counting:
    // These two stages give no fraction, even when an expected total is known.
    case NativeScanStage::aggregating:
        return std::nullopt;
    case NativeScanStage::enumerating:
        // The tree may have grown since it was counted: enumeration never claims to be done.
        if (!m_expectedScanItems || *m_expectedScanItems < 1) return std::nullopt;
        // With 1,000 items expected, 500 met give 0.5, while 1,200 met would give 1.2 and are held
        // at 0.98.
        return std::min(0.98,
                        static_cast<double>(progress.discoveredItems) / static_cast<double>(*m_expectedScanItems));
    case NativeScanStage::screeningDuplicates:
    case NativeScanStage::verifyingDuplicates:
    case NativeScanStage::fingerprintingDirectories:
        // In these stages the items are the total and the files the part done: 30 files of 120
        // items give 0.25. A total of 0 would mean dividing by zero, so it gives no fraction.
        if (progress.discoveredItems < 1) return std::nullopt;
        return std::min(1.0,
                        static_cast<double>(progress.discoveredFiles) / static_cast<double>(progress.discoveredItems));
    }
    // Reached only by a stage value that no case names.
    return std::nullopt;
}

std::string ScanSession::scanStageTitle() const {
    if (!m_scanProgress || !m_isScanning) return sameText("Scan läuft");
    switch (m_scanProgress->stage) {
    case NativeScanStage::counting:
        return sameText("Dateien werden gezählt");
    case NativeScanStage::enumerating:
        return sameText("Dateien werden erfasst");
    case NativeScanStage::screeningDuplicates:
        return sameText("Gleich große Dateien werden vorgeprüft");
    case NativeScanStage::verifyingDuplicates:
        return sameText("Duplikate werden byte-genau verifiziert");
    case NativeScanStage::fingerprintingDirectories:
        return sameText("Identische Ordnerbäume werden gesucht");
    case NativeScanStage::aggregating:
        return sameText("Speicherbelegung wird aufgebaut");
    }
    return sameText("Scan läuft");
}

std::string ScanSession::scanStatusText() const {
    const bool running = m_isScanning || m_isRefreshing;
    // Asked before the stage, so a pause replaces the stage's text in a scan and in a refresh
    // alike. A pause flag left set after the run has no effect, because running is required too.
    if (running && m_isScanPaused) return sameText("Scan pausiert — Speicher wird geschont");
    if (m_scanProgress && m_isScanning) {
        const NativeScanProgress& progress = *m_scanProgress;
        const std::string items = groupedInteger(progress.discoveredItems);
        const std::string files = groupedInteger(progress.discoveredFiles);
        switch (progress.stage) {
        case NativeScanStage::counting:
            return QVStrings::plural("scan.status.counting", progress.discoveredItems, "Zählung · %@ Element",
                                     "Zählung · %@ Elemente");
        case NativeScanStage::enumerating:
            // After a count (or with the last scan's total) the walk's figure is a part of that total,
            // and says so, as the duplicate stages do: it does not read as a count started again.
            if (m_expectedScanItems && *m_expectedScanItems > 0 && progress.discoveredItems <= *m_expectedScanItems) {
                return QVStrings::format("scan.status.enumerating_of", "Scan läuft · %@/%@",
                                         {items, groupedInteger(*m_expectedScanItems)});
            }
            // Reached without a usable total, or once the walk has passed it: 1,050 items against
            // 1,000 expected are shown alone, not as a part larger than its whole.
            return QVStrings::plural("scan.status.enumerating", progress.discoveredItems, "Scan läuft · %@ Element",
                                     "Scan läuft · %@ Elemente");
        case NativeScanStage::screeningDuplicates:
            return QVStrings::format("scan.status.screening", "Schnellprüfung · %@/%@", {files, items});
        case NativeScanStage::verifyingDuplicates:
            return QVStrings::format("scan.status.verifying", "Byte-Verifikation · %@/%@", {files, items});
        case NativeScanStage::fingerprintingDirectories:
            // Unlike the two stages before, this one shows its files without the total, although
            // scanFraction still divides by it.
            return QVStrings::plural("scan.status.folders", progress.discoveredFiles, "Ordnerprüfung · %@ Datei",
                                     "Ordnerprüfung · %@ Dateien");
        case NativeScanStage::aggregating:
            return sameText("Speicherbelegung wird aufgebaut …");
        }
    }
    if (m_isRefreshing) {
        // One line for the whole quiet refresh: its stages are no news beside a snapshot on show.
        const std::int64_t items = m_scanProgress ? m_scanProgress->discoveredItems : 0;
        // A refresh that has not reported progress yet shows 0 items.
        return QVStrings::plural("scan.status.refreshing", items, "Aktualisierung · %@ Element",
                                 "Aktualisierung · %@ Elemente");
    }
    // Nothing scanned and the last attempt refused or failed: not "ready" beside that message.
    // Only where no button could scan: a refusal of one folder beside a readable remembered one is
    // not the end of scanning.
    if (offersNoScan()) return sameText("Kein Scan möglich");
    // Has to come after offersNoScan, which is true only while the first scan is awaited: asked
    // earlier, this line would hide that answer.
    if (isAwaitingFirstScan()) return sameText("Bereit zum Scannen");
    // A snapshot handed in at creation was neither scanned nor refreshed in this run.
    if (!m_lastRefreshAt) return sameText("Vor 2 Min. gescannt");
    return sameText("Gerade gescannt");
}

std::string ScanSession::coverageLabel() const {
    // Comes before the tile lookup, so the placeholder's own tiles, if it has any, are not shown
    // as a result.
    if (isAwaitingFirstScan()) return sameText("Noch kein Scan");
    const KPIValue* tile = coverageTile(m_snapshot);
    if (!tile) return sameText("Abdeckung unbekannt");
    // As the rail's tile and the storage strip show it.
    return QVStrings::format("scan.coverage", "%@ %% erfasst", {shareFigure(tile->value, NumberLocale::current())});
}

std::optional<std::string> ScanSession::scanDeltaLabel() const {
    if (!m_scanDelta) return std::nullopt;
    const ScanDelta& delta = *m_scanDelta;
    if (isUnchanged(delta)) return sameText("unverändert seit dem letzten Scan");
    // The magnitude picks the plural form, so −1 and +1 files read alike, and it fills %1; the
    // listed arguments follow from %2. A delta of −2048 bytes and 3 files gives "−" with the text
    // for 2048 bytes, then "+" with 3.
    return QVStrings::plural(
        "scan.delta", magnitude(delta.fileCount), "%2$@%3$@ · %4$@%1$@ Datei seit dem letzten Scan",
        "%2$@%3$@ · %4$@%1$@ Dateien seit dem letzten Scan",
        {signText(delta.allocatedBytes), formatBytes(magnitude(delta.allocatedBytes)), signText(delta.fileCount)});
}

std::vector<std::string> ScanSession::scanDeltaShorterLabels() const {
    if (!m_scanDelta) return {};
    const ScanDelta& delta = *m_scanDelta;
    if (isUnchanged(delta)) return {sameText("unverändert")};
    // Sign and bytes are joined here because the pair is also the last label by itself. The file
    // sign therefore moves from %4 in the long label to %3 in the short one.
    const std::string bytes = signText(delta.allocatedBytes) + formatBytes(magnitude(delta.allocatedBytes));
    return {QVStrings::plural("scan.delta.short", magnitude(delta.fileCount), "%2$@ · %3$@%1$@ Datei",
                              "%2$@ · %3$@%1$@ Dateien", {bytes, signText(delta.fileCount)}),
            bytes};
}

std::int64_t ScanSession::logicalSizeBytes() const {
    std::int64_t total = 0;
    for (const ScanNode& node : m_snapshot.nodes) {
        // Only direct children of "root" count, and entries for the volume's capacity are left
        // out: children of 100 and 50 bytes beside a free-space entry of 800 give 150.
        if (node.parentID && *node.parentID == "root" && !isCapacityKind(node.kind))
            total = saturatingAdd(total, node.sizes.logicalBytes);
    }
    return total;
}

std::int64_t ScanSession::usedCapacityBytes() const {
    if (m_snapshot.totalCapacityBytes >= 1) {
        // As df counts it: the superuser's reserve is neither used nor free.
        const std::int64_t notUsed = saturatingAdd(m_snapshot.freeImmediateBytes, reservedCapacityBytes());
        // A capacity of 1,000 with 300 free and 50 in reserve gives 650. Where free and reserve
        // together exceed the capacity, the result is 0 instead of negative.
        return std::max<std::int64_t>(0, saturatingSub(m_snapshot.totalCapacityBytes, notUsed));
    }
    return m_snapshot.scannedAllocatedBytes;
}

std::int64_t ScanSession::reservedCapacityBytes() const {
    if (m_snapshot.totalCapacityBytes < 1) return 0;
    // A missing reserve counts as 0 and a negative one is raised to 0, so the reserve cannot
    // increase the used figure.
    return std::max<std::int64_t>(0, m_snapshot.reservedCapacityBytes.value_or(0));
}

std::int64_t ScanSession::folderCount() const {
    // The presence of the stored total is tested, not its value, so a stored 0 stands. The
    // fallback counts the snapshot's nodes, packages included.
    if (m_snapshot.totalFolderCount) return *m_snapshot.totalFolderCount;
    return static_cast<std::int64_t>(
        std::count_if(m_snapshot.nodes.begin(), m_snapshot.nodes.end(),
                      [](const ScanNode& n) { return n.kind == NodeKind::directory || n.kind == NodeKind::package; }));
}

double ScanSession::scanCoveragePercent() const {
    if (const KPIValue* tile = coverageTile(m_snapshot)) return tile->value;
    // Without a tile the figure is 0 before the first scan and 100 otherwise, where coverageLabel
    // says that the coverage is unknown.
    return isAwaitingFirstScan() ? 0 : 100;
}

std::optional<std::int64_t> ScanSession::liveDuplicateGroups() const {
    // Progress left over after a scan, or reported by a refresh alone, does not count as live.
    if (!m_isScanning || !m_scanProgress) return std::nullopt;
    return m_scanProgress->verifiedDuplicateGroups;
}

std::optional<std::int64_t> ScanSession::liveRedundantBytes() const {
    if (!m_isScanning || !m_scanProgress) return std::nullopt;
    return m_scanProgress->verifiedRedundantBytes;
}

} // namespace quorvane::app
