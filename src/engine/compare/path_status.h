#pragma once

#include <string>
#include <sys/stat.h>

namespace quorvane {

// lstat(2) that also reaches paths longer than one system call takes (through openNoFollow with
// O_PATH, which opens nothing and so never waits on a FIFO or device). False, with errno set, when
// the path cannot be looked at.
bool statNoFollow(const std::string& path, struct stat& out);

} // namespace quorvane
