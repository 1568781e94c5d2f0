#pragma once

#include <cstdint>

namespace quorvane {

// What removing every member of a group of identical items but one frees: `expected` keeps the
// member whose presence keeps the most, `upper` the one that keeps the least; `keptByLinks` and
// `keptBySharing` are what the members removed for `expected` take that links elsewhere, and the
// files sharing their blocks, keep. Shared by the groups of files and of folders.
struct GroupRemovalSpace {
    std::int64_t expected = 0;
    std::int64_t upper = 0;
    std::int64_t keptByLinks = 0;
    std::int64_t keptBySharing = 0;
    bool operator==(const GroupRemovalSpace&) const = default;
};

} // namespace quorvane
