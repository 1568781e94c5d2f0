// A stored root on a mount that no longer answers holds up no call for another root: stored roots
// are compared as text, never looked up on disk.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "mcp_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

using namespace std::chrono_literals;

// How long a call that ought to return at once may take on a loaded machine; one held up by the
// mount never returns until the mount is released.
constexpr auto kDeadline = 60s;

// A FUSE file system whose server never answers: mounted through /dev/fuse directly, its first
// request is never read, so every lookup below the mount point waits. Releasing it closes the
// device, which ends the waits with an error, and detaches the mount.
class StalledMount {
public:
    explicit StalledMount(std::string mountPoint) : m_mountPoint(std::move(mountPoint)) {
        m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_device < 0) {
            m_failure = std::string("/dev/fuse: ") + std::strerror(errno);
            return;
        }
        const std::string options = "fd=" + std::to_string(m_device) +
                                    ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                    ",group_id=" + std::to_string(::getgid());
        if (::mount("quorvane-stalled", m_mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_failure = std::string("mount: ") + std::strerror(errno);
            ::close(m_device);
            m_device = -1;
            return;
        }
        m_mounted = true;
    }
    ~StalledMount() { release(); }
    StalledMount(const StalledMount&) = delete;
    StalledMount& operator=(const StalledMount&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }

    void release() {
        if (m_device >= 0) {
            ::close(m_device);
            m_device = -1;
        }
        if (m_mounted) {
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
            m_mounted = false;
        }
    }

private:
    std::string m_mountPoint;
    int m_device = -1;
    bool m_mounted = false;
    std::string m_failure;
};

TEST(StalledStoredRoot, HoldsUpNoCallForAnotherRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a FUSE file system needs root";
    }
    TempTree tree;
    const std::string data = *platform::realPath(tree.mkdir("data"));
    const std::string dataLink = tree.symlink("data-link", data);
    const std::string stalled = tree.mkdir("stalled");
    StorageMCPService service(tree.path("history/scan-index.sqlite"));
    service.store().save(snapshotOf("data-1", data, 1000));
    service.store().save(snapshotOf("data-2", data, 2000));
    service.store().save(snapshotOf("stalled-3", stalled + "/scope", 3000)); // the newest of all

    StalledMount mount(stalled);
    if (!mount.mounted()) {
        GTEST_SKIP() << "no FUSE mount here (" << mount.failure() << ")";
    }
    // The mount does hold up a lookup below it.
    auto probe = std::async(std::launch::async, [&] {
        struct stat status {};
        return ::lstat((stalled + "/scope").c_str(), &status);
    });
    const bool probeWaits = probe.wait_for(200ms) == std::future_status::timeout;

    // The exact spelling, and spellings that are resolved (the caller's path alone).
    auto calls = std::async(std::launch::async, [&] {
        std::vector<std::string> answers;
        for (const std::string& given : {data, dataLink, data + "/", data + "/."}) {
            answers.push_back(textJson(service.structure(Json{{"root_path", given}})).at("scan_id"));
            answers.push_back(textJson(service.compareHistory(Json{{"root_path", given}})).at("scan_id"));
        }
        answers.push_back(
            textJson(service.structure(Json{{"root_path", "/nowhere"}, {"scan_id", "data-1"}})).at("scan_id"));
        return answers;
    });
    const bool answered = calls.wait_for(kDeadline) == std::future_status::ready;
    mount.release(); // lets a held-up call (and the probe) end
    EXPECT_TRUE(probeWaits) << "the mount answered a lookup";
    EXPECT_TRUE(answered) << "a call for another root waited on the stalled mount";
    EXPECT_EQ(calls.get(), (std::vector<std::string>{"data-2", "data-2", "data-2", "data-2", "data-2", "data-2",
                                                     "data-2", "data-2", "data-1"}));
    EXPECT_NE(probe.get(), 0);
}

} // namespace
