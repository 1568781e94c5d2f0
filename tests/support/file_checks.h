#pragma once

// Small looks at the file system for tests that change it: contents, existence, modes, folder
// entries, the errno of a platform error; an environment variable held for a scope (and BindMount).

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "engine/support/platform_error.h"
#include "support/bind_mount.h"

namespace quorvane::test {

inline std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's bytes; absent when it cannot be opened.
inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every regular file under `root` with its bytes, those below `skip` (a data folder) left out.
inline std::map<std::string, std::string> filesUnder(const std::string& root, const std::string& skip) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (path.starts_with(skip)) {
            continue;
        }
        if (entry.is_regular_file() && !entry.is_symlink()) {
            out[path] = readFile(path).value_or("");
        }
    }
    return out;
}

// True when anything, also a dangling link, stands at the path.
inline bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

inline unsigned modeOf(const std::string& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// The folder's entry names, sorted; empty when it cannot be read.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* stream = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(stream);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The errno of the PlatformError `body` throws, with its text; 0 when it throws nothing.
template <typename Body>
int platformErrorOf(Body body, std::string* message = nullptr) {
    try {
        body();
    } catch (const PlatformError& error) {
        if (message != nullptr) {
            *message = error.what();
        }
        return error.errorNumber();
    }
    return 0;
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace quorvane::test
