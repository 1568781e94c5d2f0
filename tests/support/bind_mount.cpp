/*
 * Bind-mounts a folder in the constructor and unmounts it in the destructor, falling back to a
 * lazy detach when a plain unmount fails.
 */
#include "support/bind_mount.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>

namespace quorvane::test {

BindMount::BindMount(const std::string& source, std::string mountPoint) : m_mountPoint(std::move(mountPoint)) {
    // A bind mount ignores the file system type and data, hence the null pointers.
    if (::mount(source.c_str(), m_mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw std::runtime_error("bind mount '" + source + "' on '" + m_mountPoint + "': " + std::strerror(errno));
    }
}

BindMount::~BindMount() {
    if (::umount2(m_mountPoint.c_str(), 0) != 0) {
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
}

} // namespace quorvane::test
