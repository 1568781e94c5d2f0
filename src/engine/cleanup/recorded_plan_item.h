#pragma once

#include <cstdint>
#include <string>

namespace quorvane::cleanuprecord {

// One item of the plan as the record lists it before the first: enough to find later whether a run
// cut short moved or removed it.
struct RecordedPlanItem {
    std::string id;
    std::string path;
    std::int64_t device = 0;
    std::int64_t inode = 0;
};

} // namespace quorvane::cleanuprecord
