/*
 * Lists subfolders for the chooser, resolves the path the user picked and names the places to
 * offer beside them. The mount table is asked before a link is followed or a path resolved,
 * because either could hang on a server that stopped answering. The table is passed in where
 * several questions are put to it, so one listing works from one reading of it.
 */
#include "app/services/folder_listing.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QLocale>
#include <QString>

#include "engine/platform/file_path.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The root already ends in the separator: "/" and "usr" give "/usr", while "/home" and "a" give
// "/home/a".
std::string joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// The names in `folder` that are mount points, from the table alone.
std::set<std::string> mountPointsIn(const std::string& folder, const std::vector<platform::MountEntry>& mounts) {
    // Paths are compared as text, so `folder` has to be in the normalized form the table uses.
    std::set<std::string> names;
    for (const platform::MountEntry& mount : mounts) {
        if (mount.mountPoint != "/" && platform::deletingLastPathComponent(mount.mountPoint) == folder) {
            names.emplace(platform::lastPathComponent(mount.mountPoint));
        }
    }
    return names;
}

// A link counts when it leads to a folder; one into a network mount is taken for one unseen (the
// choice, resolved later off the window's thread, says whether it is).
bool linkLeadsToFolder(int folder, const std::string& folderPath, const char* name,
                       const std::vector<platform::MountEntry>& mounts) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
    if (length <= 0) return false;
    // readlinkat writes no terminating zero, so its count alone says where the target ends.
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the folder that holds the link: "../b" in "/home/a" becomes
    // "/home/a/../b", which the mount check then normalizes to "/home/b".
    const std::string absolute = target.front() == '/' ? target : joined(folderPath, target);
    if (liesOnNetworkMount(absolute, mounts)) return true;
    struct stat facts {};
    // Without AT_SYMLINK_NOFOLLOW the link is followed; a dangling one fails here and is not
    // listed.
    return ::fstatat(folder, name, &facts, 0) == 0 && S_ISDIR(facts.st_mode);
}

bool entryIsFolder(int folder, const std::string& folderPath, const dirent& entry,
                   const std::vector<platform::MountEntry>& mounts) {
    switch (entry.d_type) {
    case DT_DIR:
        return true;
    case DT_LNK:
        return linkLeadsToFolder(folder, folderPath, entry.d_name, mounts);
    // Some file systems leave the type open. The entry itself is looked at, not its target, so
    // that a link still passes the mount check before it is followed.
    case DT_UNKNOWN: {
        struct stat facts {};
        if (::fstatat(folder, entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(facts.st_mode)) return linkLeadsToFolder(folder, folderPath, entry.d_name, mounts);
        return S_ISDIR(facts.st_mode);
    }
    default:
        return false;
    }
}

// Sorts the way people read: numbers by value, so "Ordner 2" comes before "Ordner 10", and case
// ignored. The original bytes travel beside the converted text, since the conversion replaces
// invalid UTF-8 and such a name would no longer open the folder.
void sortForShowing(std::vector<std::string>& names) {
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(QString::fromUtf8(name.data(), qsizetype(name.size())), name);
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        // "Foto" and "foto" are equal to the collator; the bytes then put "Foto" first, whatever
        // order the folder was read in.
        return order != 0 ? order < 0 : a.second < b.second;
    });
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

} // namespace

FolderListing listSubfolders(const std::string& folder, const std::vector<platform::MountEntry>& mounts) {
    FolderListing listing;
    listing.folder = folder;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // Saved before close(), which may overwrite errno. The descriptor is still ours here;
        // after a successful fdopendir, closedir() closes it.
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    const std::set<std::string> mountPoints = mountPointsIn(folder, mounts);
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared again after an entry's checks, since a failed lookup there would otherwise pass for
    // a read error.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (platform::isHiddenName(name)) continue;
        // A mount point is never looked at: its entry in this folder says it is a folder.
        if (mountPoints.contains(std::string(name)) || entryIsFolder(::dirfd(dir), folder, *entry, mounts)) {
            listing.subfolders.emplace_back(name);
        }
        errno = 0;
    }
    // Names read before the failure stay in the listing beside the error.
    if (errno != 0) listing.error = errno;
    ::closedir(dir);
    sortForShowing(listing.subfolders);
    return listing;
}

bool liesOnNetworkMount(const std::string& path, const std::vector<platform::MountEntry>& mounts) {
    const platform::MountEntry* mount = platform::mountContaining(platform::lexicallyNormalized(path), mounts);
    // A path no mount in the table contains counts as local.
    return mount != nullptr && platform::isNetworkFileSystemType(mount->fileSystemType);
}

bool liesOnNetworkMount(const std::string& path) { return liesOnNetworkMount(path, platform::readMountTable()); }

std::optional<std::string> chosenFolder(const std::string& path) {
    const std::string normalized = platform::lexicallyNormalized(path);
    if (normalized.empty() || normalized.front() != '/') return std::nullopt;
    if (liesOnNetworkMount(normalized)) return normalized;
    std::optional<std::string> resolved = platform::realPath(normalized);
    struct stat facts {};
    if (!resolved || ::stat(resolved->c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return std::nullopt;
    return resolved;
}

std::vector<FolderPlace> folderPlaces(const std::string& home, const std::vector<platform::MountEntry>& mounts) {
    std::vector<FolderPlace> places;
    if (!home.empty()) places.push_back({QVStrings::text("Persönlicher Ordner", "Persönlicher Ordner"), home});
    places.push_back({QVStrings::text("Dateisystem", "Dateisystem"), "/"});
    for (const platform::MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        const bool volume =
            point.starts_with("/media/") || point.starts_with("/run/media/") || point.starts_with("/mnt/");
        // The search covers the home folder and earlier volumes too, so a home mounted at
        // "/mnt/home" is not offered twice.
        const bool known =
            std::any_of(places.begin(), places.end(), [&](const FolderPlace& p) { return p.path == point; });
        if (volume && !known) places.push_back({std::string(platform::lastPathComponent(point)), point});
    }
    return places;
}

} // namespace quorvane::app
