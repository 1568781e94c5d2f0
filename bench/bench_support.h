#pragma once

// Shared helpers of the benchmark executables: environment knobs, timing, and running a piece of
// work or a peer program in a child process so its wall time and peak RSS are its own.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorvane::bench {

inline std::int64_t envInt(const char* name, std::int64_t fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        return fallback;
    }
    return std::strtoll(value, nullptr, 10);
}

inline std::string envText(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// A new file `name` in the open folder `folderFD` holding `bytes`; false when it cannot be made.
inline bool writeNewFileAt(int folderFD, const std::string& name, const std::string& bytes) {
    const int fd = ::openat(folderFD, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return written;
}

// Whether anything (a link included) stands at `path`.
inline bool pathExists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    std::int64_t peakRSSBytes = 0;
    std::string output; // what the child wrote to its report pipe
};

inline ChildRun waitChild(pid_t pid, int readFd, std::chrono::steady_clock::time_point start) {
    ChildRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(readFd, buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readFd);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = secondsSince(start);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakRSSBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    return run;
}

// Runs `work` in a forked child (call only while the process has no other threads). The child's
// report text comes back in `output`.
inline ChildRun inChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::fflush(nullptr); // the child must not repeat what the parent has buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        try {
            const std::string report = work();
            [[maybe_unused]] auto written = ::write(fds[1], report.data(), report.size());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "benchmark child failed: %s\n", error.what());
            code = 1;
        }
        ::close(fds[1]);
        std::fflush(stderr);
        ::_exit(code);
    }
    ::close(fds[1]);
    return waitChild(pid, fds[0], start);
}

// Runs a program with its output discarded, in `workingFolder`.
inline ChildRun runProgram(const std::vector<std::string>& argv, const std::string& workingFolder) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(workingFolder.c_str()) != 0) {
            ::_exit(127);
        }
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        null = std::freopen("/dev/null", "w", stderr);
        (void)null;
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return waitChild(pid, fds[0], start);
}

inline bool onPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::int64_t peakRSSOfSelf() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// The wall time of one call, in milliseconds.
inline double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of repeated measurements; 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The 1, 5 and 15 minute load averages, printed beside figures that depend on them.
inline std::string loadAverage() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace quorvane::bench
