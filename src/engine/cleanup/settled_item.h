#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/batch_run_mark.h"
#include "engine/cleanup/cleanup_execution_method.h"

namespace quorvane {

// An item a run cut short had held aside under a private name, as settling found it.
struct SettledItem {
    enum class Outcome {
        restored,  // back under its name
        heldAside, // still under the private name (its folder out of reach, or the name taken)
        gone,      // under neither name: the run had removed it, or someone else since
        // Nothing moved and the journal left as it is: too large, failing a read, or no journal (its
        // text not a journal's, JournalShape, or one the decoder refuses; only the journal's id, from
        // its file name, is given), or its record names no item as a run holds one aside (not a private
        // name of the item's own name, or in another folder), or it is another run's journal under
        // this file's name.
        leftAlone,
        // Nothing moved and the journal left as it is: its rights close it to this user (mode 000, or
        // another user's 0600). Only the journal's id, from its file name, is given.
        notPermitted,
        // A run cut short, now closed: its journal names every item it removed, moved or linked
        // (itemsDone) and has an end time and a final status. originalPath is its kept path.
        interrupted,
    };
    std::string journalID;
    std::string originalPath;
    std::string heldAsidePath;
    Outcome outcome = Outcome::restored;
    // For an interrupted run: its method, how many items it had done, of how many its plan held
    // (absent for a journal that does not say, written before plans were recorded), and whether they
    // were copies of a kept item (else items of a folder or a trash).
    CleanupExecutionMethod method = CleanupExecutionMethod::moveToTrash;
    std::int64_t itemsDone = 0;
    std::optional<std::int64_t> itemsPlanned = std::nullopt;
    bool copies = false;
    // For an interrupted run of a batch: the batch's mark. Settling tells the batch as one run (one
    // item for all its journals): itemsDone counts what every journal of that run in the folder had
    // done, itemsPlanned and copies are the batch's. A batch killed between two plans left no journal
    // started: its item then names the batch's run id as journalID.
    std::optional<CleanupBatchRunMark> batchRun = std::nullopt;
    // For a batch whose items went by more than one method: how many each method did, in the
    // methods' order, each more than none; else empty, and `method` says it.
    struct MethodCount {
        CleanupExecutionMethod method = CleanupExecutionMethod::moveToTrash;
        std::int64_t items = 0;

        bool operator==(const MethodCount&) const = default;
    };
    std::vector<MethodCount> doneByMethod = {};

    bool operator==(const SettledItem&) const = default;
};

} // namespace quorvane
