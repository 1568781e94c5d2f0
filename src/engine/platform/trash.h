#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/file_operation_seams.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

// Whether an absolute, normalised path names a trash folder by its spelling alone: a home trash
// (".../.local/share/Trash" of any user, or $XDG_DATA_HOME/Trash) or a volume's ".Trash-<uid>".
// Reads nothing from disk. ".Trash" and ".Trashes" are trashes only at the top of a mount, and any
// trash is also known by its device and inode whatever path leads to it: both take KnownTrashes.
bool isTrashFolder(std::string_view path);

// This user's trashes, known by what they are (device and inode) as well as by their names, so a
// trash reached through a linked data folder or a bind mount is still one. Made once per scan or
// preparation: it reads the mount table and looks at a few names at the top of each mount, never at
// anything below them. A plain value; its members may be called from any thread.
class KnownTrashes {
public:
    // The home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash, links resolved) and, at the top
    // of every mounted file system that is neither a kernel interface nor reached over the network,
    // ".Trash-<uid>", ".Trash", ".Trash/<uid>" and ".Trashes" where they are folders (not links).
    static KnownTrashes current();

    // Whether a folder with this device and inode is one of the trashes found.
    bool isTrashIdentity(std::uint64_t device, std::uint64_t inode) const;
    // Whether the folder at `path` (absolute, normalised) with this device and inode is a trash: by
    // its identity, by its name (isTrashFolder), or as ".Trash" or ".Trashes" at a mount's top.
    bool isTrashFolder(std::string_view path, std::uint64_t device, std::uint64_t inode) const;
    // The same judged by the path alone (no identity).
    bool isTrashFolderByPath(std::string_view path) const;
    // The same for the folder at `path` as it stands now (looked at once, links in the path followed
    // as the system follows them); by the path alone when it cannot be looked at.
    bool isTrashFolderNow(std::string_view path) const;
    // The outermost folder on `path` (absolute, normalised; links in it followed as the system follows
    // them) that is a trash, by its spelling or by the identity of what it leads to, `path` itself
    // included; absent when there is none. Looks each folder on the way up once (one stat each).
    std::optional<std::string> enclosingTrashFolder(std::string_view path) const;
    // Whether a trash found by identity lies strictly below `folder` (a resolved path), as far as the
    // places where they were found tell.
    bool holdsTrash(std::string_view folder) const;
    // Whether `path` is a mount point of the table read (or the test's list).
    bool isMountPoint(std::string_view path) const;

private:
    struct Found {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string path; // where it was found, links resolved
    };
    std::vector<Found> m_trashes;           // sorted by device and inode
    std::vector<std::string> m_mountPoints; // sorted
};

// Test seam: while an instance lives, KnownTrashes::current() takes `mountPoints` as the mounted file
// systems in place of the mount table, so a test can declare a folder a mount's top. Not for use
// while scans or preparations run on other threads.
class ScopedTrashMountPoints {
public:
    explicit ScopedTrashMountPoints(std::vector<std::string> mountPoints);
    ~ScopedTrashMountPoints();
    ScopedTrashMountPoints(const ScopedTrashMountPoints&) = delete;
    ScopedTrashMountPoints& operator=(const ScopedTrashMountPoints&) = delete;

private:
    std::optional<std::vector<std::string>> m_previous;
};

// The name an item named `base` gets in a trash's files/ at the n-th attempt: "base", "base.2",
// "base.3", … shortened so that NAME.trashinfo still fits a file name: cut at a UTF-8 character
// boundary found at most 3 bytes before the limit, else at the limit itself.
std::string trashCandidateName(const std::string& base, unsigned attempt);

// Moves an item (never following a final link) into the trash of its file system: the home trash
// ($XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash) when the item is on its device, else
// $topdir/.Trash/$uid (an existing sticky folder, not a link) or $topdir/.Trash-$uid. Writes
// info/NAME.trashinfo first, then renames the item to files/NAME; never copies across devices.
// Refuses an item that is, holds or lies inside the trash it would use (EINVAL), before creating
// anything: by the resolved paths and by device and inode. Returns the absolute path files/NAME.
// Throws PlatformError ("trash '<path>': ...").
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
