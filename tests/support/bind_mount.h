#pragma once

#include <string>

namespace quorvane::test {

// A folder bind-mounted on another existing folder for the life of the object, so one folder is
// reached under two paths that realpath cannot relate. Needs root (see TmpfsMount::canMount); put
// both inside a TmpfsMount so nothing outlives the test.
class BindMount {
public:
    // Throws std::runtime_error with the system's reason when the mount fails.
    BindMount(const std::string& source, std::string mountPoint);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    const std::string& path() const { return m_mountPoint; }

private:
    std::string m_mountPoint;
};

} // namespace quorvane::test
