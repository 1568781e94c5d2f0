#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/duplicates/duplicate_file_candidate.h"

namespace quorvane::test {

// A candidate as the scanner would describe the file: real size, identity and modification time.
inline DuplicateFileCandidate candidateFor(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("lstat " + path);
    }
    return {path, st.st_size, st.st_blocks * 512, std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino),
            std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

} // namespace quorvane::test
