#include "engine/duplicates/exact_directory_group.h"

#include "engine/duplicates/record_hash.h"
#include "engine/support/saturating.h"

namespace quorvane {

std::int64_t ExactDirectoryGroup::logicalRedundantBytes() const noexcept {
    if (paths.empty()) {
        return 0;
    }
    return saturatingMul(logicalBytesPerRoot, static_cast<std::int64_t>(paths.size()) - 1);
}

} // namespace quorvane

using quorvane::detail::hashMix;

std::size_t
std::hash<quorvane::ExactDirectoryGroup>::operator()(const quorvane::ExactDirectoryGroup& g) const noexcept {
    std::size_t h = std::hash<std::string>{}(g.id);
    hashMix(h, std::hash<std::string>{}(g.structureHash));
    hashMix(h, std::hash<std::string>{}(g.exactTreeHash));
    hashMix(h, g.paths.size());
    for (const auto& path : g.paths) {
        hashMix(h, std::hash<std::string>{}(path));
    }
    hashMix(h, std::hash<std::int64_t>{}(g.logicalBytesPerRoot));
    hashMix(h, std::hash<std::int64_t>{}(g.filesPerRoot));
    hashMix(h, g.isMaximal ? 1 : 0);
    return h;
}
