#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/number_locale.h"

namespace quorvane::app {

class ScanSession;

// One storage figure of the toolbar's upper row.
struct StorageStat {
    // The caption as shown (already looked up).
    std::string label;
    std::string value;
    std::optional<std::string> symbol;
    // The value in cyan instead of the primary text colour.
    bool accent = false;
    // The caption before the value; otherwise after it.
    bool labelFirst = false;
    bool operator==(const StorageStat&) const = default;
};

// What the figures are made of, read from the view model once per snapshot revision.
struct StorageStatsInput {
    std::int64_t totalCapacityBytes = 0;
    std::int64_t scannedAllocatedBytes = 0;
    std::int64_t freeImmediateBytes = 0;
    std::int64_t totalFileCount = 0;
    std::int64_t logicalSizeBytes = 0;
    std::int64_t usedCapacityBytes = 0;
    std::int64_t reservedCapacityBytes = 0;
    std::int64_t folderCount = 0;
    double coveragePercent = 0;
    bool operator==(const StorageStatsInput&) const = default;
};

// Walks the snapshot's nodes (logicalSizeBytes, folderCount): read it per revision, not per change.
StorageStatsInput storageStatsInputOf(const ScanSession& scan);

// "Physisch" (the allocated bytes of what was scanned, whatever the scope), "Logisch", "belegt",
// "Kapazität" (only where the snapshot's capacity is not what was scanned: a volume's),
// "reserviert" (only from 1 reserved byte: the volume's blocks kept for the superuser, named apart
// from used and free), "Dateien", "Ordner", "frei" (only from 1 free byte) and "erfasst", in this
// order.
std::vector<StorageStat> deriveStorageStats(const StorageStatsInput& input, const NumberLocale& locale);

// A folder scan's capacity is what it holds: only a volume's is a figure of its own. A volume's
// may be less than what was scanned (clones and compressed data counted in full), never more.
inline bool showsCapacityFigure(const StorageStatsInput& input) noexcept {
    return input.totalCapacityBytes >= 1 && input.totalCapacityBytes != input.scannedAllocatedBytes;
}

// The display menu's free-space switch and the "frei" figure exist together.
inline bool showsFreeSpaceFigure(std::int64_t freeImmediateBytes) noexcept { return freeImmediateBytes >= 1; }

} // namespace quorvane::app
