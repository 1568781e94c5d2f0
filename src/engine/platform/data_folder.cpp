#include "engine/platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/data_folder_error.h"
#include "engine/platform/home_folder.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string dataFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = withoutTrailingSlashes(xdg);
    } else {
        base = homeFolder() + "/.local/share";
    }
    return (base == "/" ? std::string() : base) + "/Quorvane";
}

std::string dataFolderFile(std::string_view fileName) { return dataFolder() + "/" + std::string(fileName); }

void createPrivateFolders(const std::string& rawPath) {
    const std::string path = withoutTrailingSlashes(rawPath);
    if (path.empty() || isFolder(path)) {
        return;
    }
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        createPrivateFolders(path.substr(0, slash));
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        const int error = errno;
        // Another process may have created it in between.
        if (error == EEXIST && isFolder(path)) {
            return;
        }
        throw DataFolderError("mkdir", path, error);
    }
    // The umask may have taken bits away, never added any; make the mode exact.
    ::chmod(path.c_str(), 0700);
}

void createPrivateFile(const std::string& path) {
    if (const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)); file) {
        return;
    }
    const int error = errno;
    if (error == EEXIST) {
        return;
    }
    throw DataFolderError("open", path, error);
}

void preparePrivateDatabaseFile(const std::string& path) {
    // A FIFO would block the database's open for ever, and a device or folder would take SQLite's
    // journal files beside it (in /dev, say): only a regular file, or nothing yet, is a database.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw DataFolderError("open", path, S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    }
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        createPrivateFolders(path.substr(0, slash));
    }
    try {
        createPrivateFile(path);
    } catch (const DataFolderError&) {
        // The folder is there but takes no file (not writable, a read-only or special file system):
        // the database's own open then fails and reports it.
    }
}

} // namespace quorvane::platform
