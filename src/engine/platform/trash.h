#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/file_operation_seams.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

// Whether an absolute, normalised path names a trash folder of the freedesktop.org layout: a home
// trash (".../.local/share/Trash" of any user, or $XDG_DATA_HOME/Trash), or a volume's ".Trash",
// ".Trashes" or ".Trash-<uid>". Decided from the text alone; reads nothing from disk.
bool isTrashFolder(std::string_view path);

// The trash folder that `path` (absolute, normalised) is or lies inside, as a prefix of it: the
// outermost one. Absent when no folder on the path is a trash.
std::optional<std::string_view> enclosingTrashFolder(std::string_view path);

// Moves an item (never following a final link) into the trash of its file system: the home trash
// ($XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash) when the item is on its device, else
// $topdir/.Trash/$uid (an existing sticky folder, not a link) or $topdir/.Trash-$uid. Writes
// info/NAME.trashinfo first, then renames the item to files/NAME; never copies across devices.
// Refuses an item that is, holds or lies inside the trash it would use (EINVAL), before creating
// anything. Returns the absolute path files/NAME. Throws PlatformError ("trash '<path>': ...").
std::string moveToTrash(const std::string& path, const FileOperationSeams& seams = {});

// Where moveToTrashAt put an item: its path, its name in files/, and the trash's files/ and info/
// folders held open, so it can be checked and moved back without looking a path up again.
struct TrashedItem {
    std::string path; // .../files/NAME
    std::string name; // NAME
    UniqueFd filesFolder;
    UniqueFd infoFolder;
};

// moveToTrash for the item `name` in the open folder `folderFD`, whose canonical path is
// `canonicalPath` (it chooses the trash and goes into the .trashinfo). The item is moved from that
// folder, never looked up by its path again.
TrashedItem moveToTrashAt(int folderFD, const std::string& name, const std::string& canonicalPath,
                          const FileOperationSeams& seams = {});

// Moves an item back from the trash to `name` in `folderFD`, never over what stands there now
// (EEXIST: it stays in the trash with its info), then removes its .trashinfo. Throws PlatformError
// ("move back '<originalPath>': ...").
void moveBackFromTrashAt(const TrashedItem& trashed, int folderFD, const std::string& name,
                         const std::string& originalPath);

// A path as the .trashinfo's Path= key writes it: letters, digits, "-._~/" as they are, every other
// byte %XX. Lossless for any bytes, valid UTF-8 or not.
std::string trashInfoPathEncoding(std::string_view path);

// Moves a trashed item (.../files/NAME) back to `originalPath`, never replacing what stands there
// now (EEXIST), then removes its .../info/NAME.trashinfo. Throws PlatformError ("move back ...").
void moveBackFromTrash(const std::string& trashedPath, const std::string& originalPath);

} // namespace quorvane::platform
