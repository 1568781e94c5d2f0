#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// The run of a batch a journal belongs to. Every plan of one batch the user confirmed writes the same
// mark into its journal's head, so settling tells of a batch cut short as the one run it was (so many
// of the batch's items done), not as the plan it stopped in. In the journal file under "batchRunID",
// "batchItems" and "batchCopies" (all three or none); absent in the journals of a single plan and in
// those written before it existed.
struct CleanupBatchRunMark {
    std::string id;         // "run-" + a new lower-case UUID, one for each run of a batch
    std::int64_t items = 0; // how many items the batch's plans hold together (as their records count them)
    bool copies = false;    // every one of them is a copy of a kept item (else some are a folder's or a trash's)

    bool operator==(const CleanupBatchRunMark&) const = default;
};

} // namespace quorvane
