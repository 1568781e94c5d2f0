#include "app/core/launch_mode.h"

#include <algorithm>

namespace quorvane::app {

LaunchMode launchModeFrom(const std::vector<std::string>& args, const std::string& cwd) {
    if (std::find(args.begin(), args.end(), "--keychain-selftest") != args.end()) {
        return LaunchMode{LaunchMode::Kind::keychainSelfTest, {}};
    }
    const auto flag = std::find(args.begin(), args.end(), "--render-snapshots");
    if (flag == args.end() || flag + 1 == args.end()) return LaunchMode{};
    std::string directory = *(flag + 1);
    if (directory.empty() || directory.front() != '/') {
        std::string base = cwd;
        if (base.empty() || base.back() != '/') base += '/';
        directory = base + directory;
    }
    return LaunchMode{LaunchMode::Kind::renderSnapshots, std::move(directory)};
}

} // namespace quorvane::app
