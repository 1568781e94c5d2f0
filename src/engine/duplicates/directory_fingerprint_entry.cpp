/*
 * Hashes a scanned entry from the same fields its defaulted equality compares, so entries can
 * serve as keys in unordered containers.
 */
#include "engine/duplicates/directory_fingerprint_entry.h"

#include "engine/duplicates/record_hash.h"

using quorvane::detail::hashMix;
using quorvane::detail::hashMixOptional;

std::size_t std::hash<quorvane::DirectoryFingerprintEntry>::operator()(
    const quorvane::DirectoryFingerprintEntry& e) const noexcept {
    std::size_t h = std::hash<std::string>{}(e.path);
    hashMixOptional(h, e.parentPath);
    hashMix(h, std::hash<std::string>{}(e.name));
    hashMix(h, std::hash<quorvane::NodeKind>{}(e.kind));
    hashMix(h, std::hash<std::int64_t>{}(e.logicalBytes));
    hashMixOptional(h, e.identityKey);
    // Stays empty when the entry has no modification time, so absence is handed on as absence and
    // not as second 0, which is a real time.
    std::optional<double> seconds;
    if (e.modifiedAt) {
        // 0.0 and -0.0 are equal timestamps, so they hash alike.
        seconds = e.modifiedAt->secondsSince1970 == 0 ? 0.0 : e.modifiedAt->secondsSince1970;
    }
    hashMixOptional(h, seconds);
    hashMixOptional(h, e.symlinkTarget);
    hashMix(h, std::hash<std::int64_t>{}(e.allocatedBytes));
    hashMix(h, std::hash<bool>{}(e.neverCompared));
    hashMix(h, std::hash<std::int64_t>{}(e.links));
    return h;
}
