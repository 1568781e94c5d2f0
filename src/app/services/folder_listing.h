#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/platform/volume_facts.h"

namespace quorvane::app {

// What the folder chooser shows of one folder.
struct FolderListing {
    std::string folder;
    // The names of its subfolders, hidden ones left out, in the order they are shown.
    std::vector<std::string> subfolders;
    // Why the folder could not be read (an errno value); 0 when it was.
    int error = 0;
};

// Reads `folder`'s subfolders from the entries' own types, without looking at each: a mount point
// (by the mount table) is a folder by its name alone, so one whose server stopped answering holds
// nothing up; a link counts when it leads to a folder, looked at only when its target does not lie
// on a network mount. Blocks only on `folder` itself, so it runs off the window's thread.
FolderListing listSubfolders(const std::string& folder, const std::vector<platform::MountEntry>& mounts);

// True when `path` (absolute) lies on a network file system by the mount table, without a look at
// the path: the window's thread asks nothing of such a mount.
bool liesOnNetworkMount(const std::string& path, const std::vector<platform::MountEntry>& mounts);
bool liesOnNetworkMount(const std::string& path);

// The folder a chosen path stands for, its links resolved; absent when it is not a folder. A path on a
// network mount is taken as written, since resolving it would ask the mount. Blocks, off the window's
// thread.
std::optional<std::string> chosenFolder(const std::string& path);

// The places the chooser offers beside the folders: the home folder, the file system's root and
// the mounted volumes under /media, /run/media and /mnt, named from the mount table.
struct FolderPlace {
    std::string title;
    std::string path;
    bool operator==(const FolderPlace&) const = default;
};
std::vector<FolderPlace> folderPlaces(const std::string& home, const std::vector<platform::MountEntry>& mounts);

} // namespace quorvane::app
