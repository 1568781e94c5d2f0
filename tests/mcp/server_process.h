#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/support/json.h"

namespace quorvane::mcp::test {

// A child process with pipes on its standard input, output and error. Reads and the wait for its
// end give up after `patience` so that a child that stays silent fails the test instead of hanging it.
class ChildProcess {
public:
    struct Options {
        const std::vector<std::string>* environment = nullptr; // null: the test's own
        std::string workingFolder;
        int patience = 20000;     // milliseconds
        bool mergeErrors = false; // standard error into standard output
    };

    explicit ChildProcess(const std::vector<std::string>& arguments) : ChildProcess(arguments, Options{}) {}

    ChildProcess(const std::vector<std::string>& arguments, const Options& options) : m_patience(options.patience) {
        const auto* environment = options.environment;
        const std::string& workingFolder = options.workingFolder;
        // A child that dies early must fail the test, not kill it with SIGPIPE on the next send.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        std::vector<char*> argv;
        for (const auto& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (environment != nullptr) {
            for (const auto& e : *environment) {
                envp.push_back(const_cast<char*>(e.c_str()));
            }
            envp.push_back(nullptr);
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(options.mergeErrors ? out[1] : err[1], 2);
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) {
                ::_exit(126);
            }
            if (environment != nullptr) {
                ::execve(argv[0], argv.data(), envp.data());
            } else {
                ::execvp(argv[0], argv.data());
            }
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }

    ~ChildProcess() {
        closeInput();
        closeOutput();
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            waitForExit();
        }
        if (m_err >= 0) {
            ::close(m_err);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ASSERT_GT(n, 0) << "writing to the child failed";
            done += static_cast<std::size_t>(n);
        }
    }

    void closeInput() {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
    }

    void closeOutput() {
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
    }

    // The next line of standard output without its line end; nothing at end of output or when the
    // child stays silent for `patience`.
    std::optional<std::string> readLine() {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            if (!readMore(m_out, m_buffer, m_patience)) {
                return std::nullopt;
            }
        }
    }

    // True once standard output has something to read, false when nothing comes within `milliseconds`.
    bool waitForOutput(int milliseconds) {
        if (!m_buffer.empty()) {
            return true;
        }
        pollfd p{m_out, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, milliseconds);
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    Json readMessage() {
        const auto line = readLine();
        EXPECT_TRUE(line.has_value()) << "no message from the server";
        return line ? parseJson(*line) : Json();
    }

    // Everything the child writes to standard output from here until it closes it.
    std::string readAllOutput() {
        std::string all = std::move(m_buffer);
        m_buffer.clear();
        while (readMore(m_out, all, m_patience)) {
        }
        return all;
    }

    // The whole of standard error; call once the child has ended or closed it.
    std::string readAllErrors() {
        std::string all;
        while (readMore(m_err, all, m_patience)) {
        }
        return all;
    }

    // The raw wait status; waits at most `patience`, then kills the child.
    int waitForExit() {
        if (m_status) {
            return *m_status;
        }
        for (int waited = 0;; waited += 10) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = status;
                return status;
            }
            if (waited >= m_patience) {
                ADD_FAILURE() << "the child did not end";
                ::kill(m_pid, SIGKILL);
            }
            ::usleep(10000);
        }
    }

    pid_t pid() const { return m_pid; }

private:
    static bool readMore(int fd, std::string& into, int patience) {
        if (fd < 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, patience);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return false;
        }
        char chunk[65536];
        ssize_t n = 0;
        do {
            n = ::read(fd, chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            return false;
        }
        into.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int m_patience;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

inline bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

inline std::string request(const Json& id, const std::string& method, const Json& params = nullptr) {
    Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) {
        message["params"] = params;
    }
    return dumpCompact(message) + "\n";
}

} // namespace quorvane::mcp::test
