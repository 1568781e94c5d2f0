#include "support/unprivileged_child.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorvane::test {

namespace {

// Child exit codes.
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kNoDrop = 2;

// One failure on the pipe: file, line and message, each closed by a NUL.
void sendRecord(int fd, const std::string& file, int line, const std::string& message) {
    std::string record = file;
    record.push_back('\0');
    record += std::to_string(line);
    record.push_back('\0');
    record += message;
    record.push_back('\0');
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Sends each failure of the child to the parent as it happens.
class RelayListener : public ::testing::EmptyTestEventListener {
public:
    explicit RelayListener(int fd) : m_fd(fd) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed()) {
            sendRecord(m_fd, result.file_name() ? result.file_name() : "", result.line_number(), result.message());
        }
    }

private:
    int m_fd;
};

// `enter` puts the child where its body runs (another user, a mount namespace of its own); it returns
// why it could not, or "".
[[noreturn]] void runChild(int fd, const std::function<std::string()>& enter, const std::function<void()>& body) {
    // Only the failures this child adds count: the test may have failed before the fork.
    const bool failedBefore = ::testing::Test::HasFailure();
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // The parent prints the relayed failures; the child's own printer would print them twice.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new RelayListener(fd));

    if (const std::string why = enter(); !why.empty()) {
        sendRecord(fd, __FILE__, __LINE__, why);
        ::_exit(kNoDrop);
    }
    int failures = 0;
    try {
        body();
    } catch (const std::exception& e) {
        sendRecord(fd, __FILE__, __LINE__, std::string("exception in the child: ") + e.what());
        ++failures;
    } catch (...) {
        sendRecord(fd, __FILE__, __LINE__, "unknown exception in the child");
        ++failures;
    }
    const bool failedNow = ::testing::Test::HasFailure() && !failedBefore;
    ::_exit(failures > 0 || failedNow ? kFailed : kPassed);
}

// Runs `body` in a forked child after `enter`, relaying its failures; `label` marks them.
void runInChild(const std::function<std::string()>& enter, const std::function<void()>& body,
                const std::string& label) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0) << "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], enter, body);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        FAIL() << "fork failed";
    }

    std::string received;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    ASSERT_EQ(waited, pid) << "waitpid";

    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i] == '\0') {
            fields.push_back(received.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        ADD_FAILURE_AT(fields[i].c_str(), std::stoi(fields[i + 1])) << "[" << label << "] " << fields[i + 2];
    }
    const std::size_t relayed = fields.size() / 3;

    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child (" << label << ") died by signal " << WTERMSIG(status);
    } else if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child (" << label << ") ended abnormally (status " << status << ")";
    } else if (WEXITSTATUS(status) != kPassed && relayed == 0) {
        ADD_FAILURE() << "the child (" << label << ") failed (exit " << WEXITSTATUS(status)
                      << ") without reporting why";
    }
}

} // namespace

void runAsUnprivilegedUser(const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    runInChild(
        [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedID) != 0 || ::setuid(kUnprivilegedID) != 0 ||
                ::geteuid() != kUnprivilegedID) {
                return std::string("the child could not drop to uid/gid 65534");
            }
            return std::string();
        },
        body, "uid 65534");
}

void runInPrivateMountNamespace(const std::function<void()>& body) {
    runInChild(
        [] {
            // Mounts made here stay here, and none from outside reaches in afterwards.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return std::string("the child could not enter a mount namespace of its own: ") + std::strerror(errno);
            }
            return std::string();
        },
        body, "own mount namespace");
}

} // namespace quorvane::test
