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

// A trash's layout that is not this user's trash in use is known by one rule, asked alike by the
// scan, the preparations and the refusals. A folder holding files/ and info/ (neither a link) is a
// trash whatever its records when its name spells a trash ("Trash", ".Trash-<digits>", or
// "<digits>" inside a ".Trash"): everything in it lies in that trash. Any other folder holding them
// (a web site's, a documentation project's, a package's) is a plain folder, of which only an item of
// files/ whose record info/NAME.trashinfo is there (a record that is no folder) lies in a trash, and
// that record. The names decide first: a folder is looked into only when it spells a trash, a
// record looked up only for an item of a folder named files/ (or an item for a record in info/).

// Whether the last component of `folder` spells a trash (names only, nothing looked at).
bool spellsTrash(std::string_view folder);

// The folder of a trash's layout that `path` is (a folder spelt as a trash) or is an item of (an
// item of files/ with its record, or that record), by the rule above; absent when there is none.
// At most a few looks at `path`'s folder and the one beside it.
std::optional<std::string> trashLayoutOf(std::string_view path);

// Whether `folder` holds a trash's two folders, files/ and info/ (neither a link).
bool hasTrashLayout(std::string_view folder);

// Whether `folder` is a trash's folder by the rule: spelt as a trash with the layout, or a folder with
// the layout whose info/ holds the record of an item of its files/ (info/ is read until one is found:
// a check for one folder, never one for each item of a walk).
bool isTrashLayoutFolder(std::string_view folder);

// What an item met by a walk is to a trash's layout.
enum class TrashLayoutPart {
    none,
    trash, // a folder spelt as a trash with the layout: all it holds lies in that trash
    item,  // an item of a layout's files/ with its record, or that record: its layout is the folder above
};

// The rule for the items of a walk, which come folder by folder: the folder beside the files/ (or
// info/) folder last asked about stays open, so an item costs at most one look; an item of any other
// folder costs none unless it is a folder spelt as a trash.
class TrashLayoutRecords {
public:
    // `name` in `folder` (a path), of a walk that is not inside a trash yet.
    TrashLayoutPart partOf(std::string_view folder, std::string_view name, bool isDirectory);

private:
    std::string m_folder;
    UniqueFd m_beside;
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
    // The mount point whose top holds the trash at `folder` (".Trash-<uid>" or ".Trash/<uid>" at a
    // mount's top, by the table read); absent for any other folder (the home trash).
    std::optional<std::string> mountTopOf(std::string_view folder) const;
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

// Whether the trash at `folder` can be read as its emptying reads it: the folder itself, its files/
// a folder (no link) this process may read and search, its info/ missing or such a folder. A trash
// that is not is never offered for emptying (its preparation refuses it, naming the folder).
bool isReadableTrash(std::string_view folder);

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

// The trashes a move into the trash chooses from for an item at `canonicalItem` (absolute,
// normalised; it may be gone by now: its nearest existing folder stands in) on `device`, in the order
// it tries them: the home trash when the item lies on its device, else at the top of the item's
// mount "<top>/.Trash/<uid>" (only where ".Trash" is a sticky folder) and "<top>/.Trash-<uid>". The
// mover and the settling that looks for a moved item both take them from here.
struct TrashChoice {
    bool home = false;
    std::string topFolder; // the mount's top; empty for the home trash
    std::vector<std::string> folders;
};
TrashChoice trashFoldersFor(const std::string& canonicalItem, std::uint64_t device);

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
