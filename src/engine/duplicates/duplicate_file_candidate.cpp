/*
 * Hashes a candidate over the same fields as its defaulted equality.
 */
#include "engine/duplicates/duplicate_file_candidate.h"

#include "engine/duplicates/record_hash.h"

using quorvane::detail::hashMix;
using quorvane::detail::hashMixOptional;

std::size_t
std::hash<quorvane::DuplicateFileCandidate>::operator()(const quorvane::DuplicateFileCandidate& c) const noexcept {
    std::size_t h = std::hash<std::string>{}(c.path);
    hashMix(h, std::hash<std::int64_t>{}(c.logicalBytes));
    hashMix(h, std::hash<std::int64_t>{}(c.allocatedBytes));
    hashMix(h, std::hash<std::string>{}(c.identityKey));
    hashMixOptional(h, c.modifiedAtNs);
    hashMix(h, std::hash<std::int64_t>{}(c.links));
    // This count and the two byte values below may be filled in later by the analysis; changing
    // them on a candidate already stored as a hash key would make it unfindable.
    hashMix(h, std::hash<std::int64_t>{}(c.namesFound));
    hashMix(h, std::hash<std::int64_t>{}(c.keptBySharingBytes));
    hashMix(h, std::hash<std::int64_t>{}(c.compressedBytes));
    return h;
}
