#pragma once

#include <string>

#include "engine/platform/file_operation_seams.h"

namespace quorvane::platform {

// Moves an item (never following a final link) into the trash of its file system: the home trash
// ($XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash) when the item is on its device, else
// $topdir/.Trash/$uid (an existing sticky folder, not a link) or $topdir/.Trash-$uid. Writes
// info/NAME.trashinfo first, then renames the item to files/NAME; never copies across devices.
// Refuses an item that is, holds or lies inside the trash it would use (EINVAL), before creating
// anything. Returns the absolute path files/NAME. Throws PlatformError ("trash '<path>': ...").
std::string moveToTrash(const std::string& path, const FileOperationSeams& seams = {});

// Moves a trashed item (.../files/NAME) back to `originalPath`, never replacing what stands there
// now (EEXIST), then removes its .../info/NAME.trashinfo. Throws PlatformError ("move back ...").
void moveBackFromTrash(const std::string& trashedPath, const std::string& originalPath);

} // namespace quorvane::platform
