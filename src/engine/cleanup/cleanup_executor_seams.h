#pragma once

#include <functional>
#include <string>

#include "engine/platform/file_operation_seams.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Points where tests put in a clock, fail a file operation or end the process. Empty functions
// mean the real thing.
struct CleanupExecutorSeams {
    std::function<Timestamp()> now;
    // Passed to the trash, the removal and every journal write.
    platform::FileOperationSeams fileOperations;
    // In place of platform::createSymlink(target, at).
    std::function<void(const std::string& target, const std::string& at)> createSymlink;
    // Called after each disk step (a removal, a move to the trash, a link, a move back) and after
    // each journal write, with the steps counted from 1.
    std::function<void(int step)> afterStep;
    // Called for each operation once its item and the kept item passed their checks, just before
    // the item is moved (renamed aside or into the trash), with the operation's path.
    std::function<void(const std::string& path)> beforeAct;
    // Called right after an item moved (into the trash, or aside under a private name) and before
    // what arrived is checked, with the path it now has.
    std::function<void(const std::string& movedPath)> afterMove;
    // Called when settling finds another thread of this process settling, just before it waits for
    // that one to end.
    std::function<void()> beforeWaitingForSettling;
};

} // namespace quorvane
