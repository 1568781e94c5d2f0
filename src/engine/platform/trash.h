#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/file_operation_seams.h"
#include "engine/platform/volume_facts.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

// The folder whose trash layout holds `itemPath` as one of its items: `itemPath` is ".../files/NAME"
// and ".../info/NAME.trashinfo" is there (any item but a folder). Whatever the folder is called or
// whoever uses it: a former data folder's trash, another user's, a home's copy in a backup. One
// look at the record; absent when there is none.
std::optional<std::string> trashLayoutOf(std::string_view itemPath);

// Whether `folder` holds a trash's two folders, files/ and info/ (neither a link).
bool hasTrashLayout(std::string_view folder);

// trashLayoutOf for the items of a walk, which come folder by folder: the info/ folder beside the
// files/ folder last asked about stays open, so each item costs one look at its record.
class TrashLayoutRecords {
public:
    // Whether `name` in `filesFolder` (a path ending in "/files") has its record in ../info/.
    bool isTrashed(std::string_view filesFolder, std::string_view name);
    // Whether the folder `name` in `folder` is a layout's info/ (named so, with files/ beside it):
    // the trashed items' records, no copies either.
    static bool isRecordsFolder(std::string_view folder, std::string_view name);

private:
    std::string m_filesFolder;
    UniqueFd m_info;
};

// A trash a path lies in: its folder, and whether it is this user's trash in use (else a folder of
// a trash's layout that no system empties for this user).
struct TrashPlace {
    std::string folder;
    bool inUse = false;
};

// This user's trashes in use, known by what they are (device and inode) as well as by where they
// lie, so a trash reached through a linked data folder or a bind mount is still one: the home trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash, links resolved) and, at the top of every
// mounted file system, local or reached over the network, ".Trash-<uid>" and, inside a ".Trash"
// that has the sticky bit, ".Trash/<uid>"; each a folder (not a link) owned by this user. Another
// user's trash is none of them, whoever runs. Made once per scan or preparation: it reads the mount
// table and looks at a few names at the top of each local mount, never below them; a network
// mount's are not looked at (a server that no longer answers must not hold anyone) but known by
// name, and checked once something reaches them. A device's top the mount table does not list (a
// btrfs subvolume's root: its own st_dev, no mount) holds a trash the same way, since moveToTrash
// stops climbing there and makes one: such a trash is known when reached (isTrashFolder), by its
// name and a look at its top, not found up front (holdsTrash does not see it). A plain value; its
// members may be called from any thread.
class KnownTrashes {
public:
    static KnownTrashes current();

    // Whether a folder with this device and inode is one of the trashes found by looking.
    bool isTrashIdentity(std::uint64_t device, std::uint64_t inode) const;
    // Whether the folder at `path` (absolute, normalised) with this device and inode, as the caller
    // just saw it, is a trash in use: by its identity, or by its name at a network mount's top and
    // what stands there now (one look at it and at its shared folder), or by its name at the top of
    // a device or mount as moveToTrash finds that top (isTrashAtDeviceTop).
    bool isTrashFolder(std::string_view path, std::uint64_t device, std::uint64_t inode) const;
    // Whether `path` is where a trash in use was found (no look).
    bool isTrashFolderByPath(std::string_view path) const;
    // The same for the folder at `path` as it stands now (looked at once, links followed as the
    // system follows them); false when it cannot be looked at.
    bool isTrashFolderNow(std::string_view path) const;
    // The outermost trash on `path` (absolute, normalised; links in it followed as the system follows
    // them): a trash in use, `path` itself included, or the folder of a trash's layout that holds it
    // (trashLayoutOf); absent when there is none. One stat for each folder on the way down.
    std::optional<TrashPlace> enclosingTrash(std::string_view path) const;
    std::optional<std::string> enclosingTrashFolder(std::string_view path) const;
    // Whether a trash in use (or a network mount's trash by its name) lies strictly below `folder`
    // (a resolved path), as far as the places where they were found tell.
    bool holdsTrash(std::string_view folder) const;
    // Whether `path` is a mount point of the table read (or the test's list).
    bool isMountPoint(std::string_view path) const;

    // Whether the folder at `path` with this device and inode is ".Trash-<uid>" or, in a sticky
    // ".Trash", "<uid>" of this user, at a folder whose parent lies on another device or mount: the
    // trash moveToTrash uses for an item below that folder. Looks only at a folder so named (three
    // looks); no mount table needed.
    static bool isTrashAtDeviceTop(std::string_view path, std::uint64_t device, std::uint64_t inode);

private:
    bool isNamedTrash(std::string_view path) const;

    struct Found {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string path; // where it was found, links resolved
    };
    std::vector<Found> m_trashes;           // sorted by device and inode
    std::vector<std::string> m_paths;       // where they were found (and the home trash as spelt), sorted
    std::vector<std::string> m_named;       // trash names at network mounts' tops, sorted
    std::vector<std::string> m_mountPoints; // sorted
};

// Test seam: while an instance lives, KnownTrashes::current() takes `mountPoints` (local file
// systems) or `mounts` (with their types) as the mounted file systems in place of the mount table,
// so a test can declare a folder a mount's top. Not for use while scans or preparations run on
// other threads.
class ScopedTrashMountPoints {
public:
    explicit ScopedTrashMountPoints(std::vector<std::string> mountPoints);
    explicit ScopedTrashMountPoints(std::vector<MountEntry> mounts);
    ~ScopedTrashMountPoints();
    ScopedTrashMountPoints(const ScopedTrashMountPoints&) = delete;
    ScopedTrashMountPoints& operator=(const ScopedTrashMountPoints&) = delete;

private:
    std::optional<std::vector<MountEntry>> m_previous;
};

// The home trash as a move into the trash uses it: `$XDG_DATA_HOME/Trash` when that is absolute,
// else `~/.local/share/Trash`, not resolved.
std::string homeTrashFolder();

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
