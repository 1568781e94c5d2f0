#pragma once

#include <string>
#include <vector>

namespace quorvane::app {

// How this process runs, decided from its arguments before any window or application object exists.
struct LaunchMode {
    enum class Kind { normal, keychainSelfTest, renderSnapshots };

    Kind kind = Kind::normal;
    // The absolute output folder of a snapshot run; empty otherwise.
    std::string outputDirectory;

    bool operator==(const LaunchMode&) const = default;
};

// `args` is the argument list as the process got it (the program first). "--keychain-selftest"
// anywhere wins; else the first "--render-snapshots" with an element after it selects a snapshot
// run into that element, made absolute against `cwd` and otherwise taken as it is (it may even
// start with "--"). A trailing "--render-snapshots" is ignored.
LaunchMode launchModeFrom(const std::vector<std::string>& args, const std::string& cwd);

} // namespace quorvane::app
