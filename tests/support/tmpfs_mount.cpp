#include "support/tmpfs_mount.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace quorvane::test {

TmpfsMount::TmpfsMount(std::string mountPoint, const std::string& options) : m_mountPoint(std::move(mountPoint)) {
    if (::mount("tmpfs", m_mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        throw std::runtime_error("mount tmpfs on '" + m_mountPoint + "' (" + options + "): " + std::strerror(errno));
    }
}

TmpfsMount::~TmpfsMount() {
    // Something still open on it (a failed test's descriptor) must not leave the mount behind:
    // detach it then, and the kernel drops it once the last user is gone.
    if (::umount2(m_mountPoint.c_str(), 0) != 0) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
}

bool TmpfsMount::canMount() { return ::geteuid() == 0; }

} // namespace quorvane::test
