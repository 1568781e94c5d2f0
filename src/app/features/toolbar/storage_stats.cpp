/*
 * Turns the totals of a scan into a list of captioned figures in two steps. storageStatsInputOf()
 * copies the numbers out of the session into a plain struct, and deriveStorageStats() formats that
 * struct for a locale without touching the session. Six figures are unconditional and three depend
 * on their values, so the list holds six to nine entries.
 */
#include "app/features/toolbar/storage_stats.h"

#include "app/state/scan_session.h"
#include "app/state/share_figure.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Every caption is a key of the table in its own right; a dotted key is looked up first.
StorageStat storageStat(const std::string& caption, std::string value, std::optional<std::string> symbol, bool accent,
                        bool labelFirst) {
    // Some callers pass a caption they have already looked up under a dotted key. It is then
    // looked up once more, with itself as key and fallback.
    return StorageStat{QVStrings::text(caption, caption), std::move(value), std::move(symbol), accent, labelFirst};
}

} // namespace

StorageStatsInput storageStatsInputOf(const ScanSession& scan) {
    // The reference is used within this call alone; the result holds copies and does not change
    // with the session.
    const ScanSnapshot& snapshot = scan.snapshot();
    StorageStatsInput input;
    input.totalCapacityBytes = snapshot.totalCapacityBytes;
    input.scannedAllocatedBytes = snapshot.scannedAllocatedBytes;
    input.freeImmediateBytes = snapshot.freeImmediateBytes;
    input.totalFileCount = snapshot.totalFileCount;
    input.logicalSizeBytes = scan.logicalSizeBytes();
    input.usedCapacityBytes = scan.usedCapacityBytes();
    input.reservedCapacityBytes = scan.reservedCapacityBytes();
    input.folderCount = scan.folderCount();
    input.coveragePercent = scan.scanCoveragePercent();
    return input;
}

std::vector<StorageStat> deriveStorageStats(const StorageStatsInput& input, const NumberLocale& locale) {
    std::vector<StorageStat> stats;
    // "Physisch" is what the scanned items take on disk, as the size basis of the same name; a
    // volume's capacity is named as such.
    stats.push_back(
        storageStat("Physisch", formatBytes(input.scannedAllocatedBytes, locale), std::nullopt, false, true));
    stats.push_back(storageStat("Logisch", formatBytes(input.logicalSizeBytes, locale), std::nullopt, false, true));
    // The one accented figure, and the first whose caption follows its value.
    stats.push_back(storageStat(QVStrings::text("storage.used", "belegt"), formatBytes(input.usedCapacityBytes, locale),
                                "internaldrive", true, false));
    // A folder scan with capacity 5000 and 5000 bytes scanned gets no entry here; a volume of 8000
    // with 5000 scanned does.
    if (showsCapacityFigure(input)) {
        stats.push_back(storageStat(QVStrings::text("storage.capacity", "Kapazität"),
                                    formatBytes(input.totalCapacityBytes, locale), std::nullopt, false, false));
    }
    if (input.reservedCapacityBytes >= 1) {
        stats.push_back(storageStat(QVStrings::text("storage.reserved", "reserviert"),
                                    formatBytes(input.reservedCapacityBytes, locale), std::nullopt, false, false));
    }
    stats.push_back(storageStat("Dateien", locale.integer(input.totalFileCount, true), "doc.on.doc", false, false));
    stats.push_back(storageStat("Ordner", locale.integer(input.folderCount, true), "folder", false, false));
    if (showsFreeSpaceFigure(input.freeImmediateBytes)) {
        stats.push_back(storageStat(QVStrings::text("storage.free", "frei"),
                                    formatBytes(input.freeImmediateBytes, locale), "externaldrive", false, false));
    }
    // Added without a condition, so a coverage of 0 is shown as well.
    stats.push_back(storageStat(QVStrings::text("storage.covered", "erfasst"),
                                shareFigure(input.coveragePercent, locale) + " %", "scope", false, false));
    return stats;
}

} // namespace quorvane::app
