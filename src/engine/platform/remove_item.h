#pragma once

#include <string>
#include <vector>

#include "engine/platform/file_operation_seams.h"

namespace quorvane::platform {

// Permanently deletes an item. A final link or a non-folder is unlinked, never followed. A folder is
// emptied without following any link, iteratively and with a bounded number of open descriptors.
// Entering a folder on another device or mount fails the operation with EXDEV and leaves that
// subtree whole. A missing item fails with ENOENT. Throws PlatformError ("remove '<path>': ...").
void removeItem(const std::string& path, const FileOperationSeams& seams = {});

// removeItem for the item `name` in the open folder `folderFD` (`path` names it in errors): the item
// is reached and, a folder once empty, removed from that folder, never by looking its path up.
void removeItemAt(int folderFD, const std::string& name, const std::string& path, const FileOperationSeams& seams = {});

// removeItemAt that leaves whole what lies on another device or mount (a btrfs subvolume, a volume
// mounted inside) instead of failing: returns those folders' paths (below `path`), sorted.
// The folders on the way to them stay, the item itself too when anything was left.
std::vector<std::string> removeItemAtKeepingOtherFileSystems(int folderFD, const std::string& name,
                                                             const std::string& path,
                                                             const FileOperationSeams& seams = {});

} // namespace quorvane::platform
