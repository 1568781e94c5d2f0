#pragma once

#include <string>

namespace quorvane::test {

// A tmpfs mounted on an existing, empty folder for the life of the object, so a test can put a
// real second file system inside a tree. Unmounted again on every way out of the scope.
class TmpfsMount {
public:
    // Mounts with the given tmpfs options ("size=64m", "mode=0755", …); throws std::runtime_error
    // with the system's reason when the mount fails.
    explicit TmpfsMount(std::string mountPoint, const std::string& options = "size=64m");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    const std::string& path() const { return m_mountPoint; }

    // Mounting needs root; tests skip themselves without it.
    static bool canMount();

private:
    std::string m_mountPoint;
};

} // namespace quorvane::test
