#include "engine/compare/path_status.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "engine/support/file_reader.h"

namespace quorvane {

bool statNoFollow(const std::string& path, struct stat& out) {
    if (::lstat(path.c_str(), &out) == 0) {
        return true;
    }
    if (errno != ENAMETOOLONG) {
        return false;
    }
    const int fd = openNoFollow(path, O_PATH);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fstat(fd, &out) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

} // namespace quorvane
