/*
 * Reads a path's status without following a final symbolic link.
 */
#include "engine/compare/path_status.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "engine/support/file_reader.h"
#include "engine/support/unique_fd.h"

namespace quorvane {

bool statNoFollow(const std::string& path, struct stat& out) {
    if (::lstat(path.c_str(), &out) == 0) {
        return true;
    }
    // Only an over-long path is worth a second try; otherwise errno still holds lstat's reason for
    // the caller.
    if (errno != ENAMETOOLONG) {
        return false;
    }
    const UniqueFd file(openNoFollow(path, O_PATH));
    return file && ::fstat(file.get(), &out) == 0; // a successful close leaves errno alone
}

} // namespace quorvane
