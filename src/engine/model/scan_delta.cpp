/*
 * Compares two snapshots into a ScanDelta, and stores, reads and hashes that result. The proposed
 * savings are totalled for each snapshot by itself, and only then are the two totals subtracted.
 * The result keeps copies of the two scan identifiers and no link to the snapshots, so it may
 * outlive them.
 */
#include "engine/model/scan_delta.h"

#include "engine/model/counted_once_savings.h"
#include "engine/model/model_hash.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/saturating.h"

namespace quorvane {

namespace {

// Overlapping actions (a folder group inside a reclaimable folder) count their bytes once.
std::int64_t proposedSavings(const ScanSnapshot& snapshot) {
    // Pointers spare a copy of each action. They point into the snapshot's own list, which must
    // stay unchanged until the total is taken.
    std::vector<const NextBestAction*> actions;
    actions.reserve(snapshot.actions.size());
    for (const auto& action : snapshot.actions) {
        actions.push_back(&action);
    }
    return countedOnceSavings(actions).bytes;
}

} // namespace

ScanDelta ScanDelta::between(const ScanSnapshot& previous, const ScanSnapshot& current) {
    // The order of the arguments sets the signs: with 100 bytes allocated before and 40 now,
    // allocatedBytes is -60. The elapsed time is a plain subtraction, negative when `previous`
    // carries the later scan time.
    return ScanDelta{
        .previousScanID = previous.scanID,
        .currentScanID = current.scanID,
        .elapsedSeconds = current.scannedAt.secondsSince1970 - previous.scannedAt.secondsSince1970,
        .allocatedBytes = saturatingSub(current.scannedAllocatedBytes, previous.scannedAllocatedBytes),
        .fileCount = saturatingSub(current.totalFileCount, previous.totalFileCount),
        .proposedSavingsBytes = saturatingSub(proposedSavings(current), proposedSavings(previous)),
    };
}

ScanDelta ScanDelta::fromJson(const Json& json) {
    return ScanDelta{
        .previousScanID = required<std::string>(json, "previousScanID"),
        .currentScanID = required<std::string>(json, "currentScanID"),
        .elapsedSeconds = required<double>(json, "elapsedSeconds"),
        .allocatedBytes = required<std::int64_t>(json, "allocatedBytes"),
        .fileCount = required<std::int64_t>(json, "fileCount"),
        .proposedSavingsBytes = required<std::int64_t>(json, "proposedSavingsBytes"),
    };
}

Json ScanDelta::toJson() const {
    Json json = Json::object();
    put(json, "previousScanID", previousScanID);
    put(json, "currentScanID", currentScanID);
    put(json, "elapsedSeconds", elapsedSeconds);
    put(json, "allocatedBytes", allocatedBytes);
    put(json, "fileCount", fileCount);
    put(json, "proposedSavingsBytes", proposedSavingsBytes);
    return json;
}

} // namespace quorvane

std::size_t std::hash<quorvane::ScanDelta>::operator()(const quorvane::ScanDelta& value) const noexcept {
    using namespace quorvane::modelhash;
    // Takes in the six fields that equality compares.
    std::size_t seed = 0;
    combine(seed, ofText(value.previousScanID));
    combine(seed, ofText(value.currentScanID));
    combine(seed, ofDouble(value.elapsedSeconds));
    combine(seed, std::hash<std::int64_t>{}(value.allocatedBytes));
    combine(seed, std::hash<std::int64_t>{}(value.fileCount));
    combine(seed, std::hash<std::int64_t>{}(value.proposedSavingsBytes));
    return seed;
}
