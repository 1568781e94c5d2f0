/*
 * Hashes a progress report over the same fields its equality compares, so equal reports hash
 * equally.
 */
#include "engine/vocabulary/native_scan_progress.h"
#include "engine/support/hash_combine.h"

#include <string_view>

std::size_t std::hash<quorvane::NativeScanProgress>::operator()(const quorvane::NativeScanProgress& p) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(quorvane::toWire(p.stage));
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    mix(std::hash<std::int64_t>{}(p.discoveredItems));
    mix(std::hash<std::int64_t>{}(p.discoveredFiles));
    mix(std::hash<std::int64_t>{}(p.allocatedBytes));
    mix(std::hash<std::string>{}(p.currentPathHint));
    // An absent value hashes as a marker distinct from every present one.
    for (const auto& o : {p.verifiedDuplicateGroups, p.verifiedRedundantBytes}) {
        // Doubling and adding 1 makes the number for a present value odd, even after wrapping, so
        // it cannot equal the 0 that stands for absent.
        mix(o ? std::hash<std::int64_t>{}(*o) * 2 + 1 : 0);
    }
    return h;
}
