/*
 * Turns the argument list and a working folder into a LaunchMode, and reads what a start needs
 * from its surroundings: folder, version, graphical session. The window's options are filled in
 * first, so they are present whichever kind is chosen; the kinds are then tested in order of
 * precedence, and the first match returns.
 */
#include "app/core/launch_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <unistd.h>

namespace quorvane::app {

namespace {

// The argument after the first occurrence of `option`; absent when the option is missing or last.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    // The next element is taken unchecked: "--view-mode" followed by "--preview" yields
    // "--preview" as the value.
    if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
    return *std::next(found);
}

TreemapViewMode launchViewMode(const std::string& text) {
    if (text == "flat") return TreemapViewMode::flat;
    if (text == "sunburst") return TreemapViewMode::sunburst;
    if (text == "icicle") return TreemapViewMode::icicle;
    if (text == "spatial") return TreemapViewMode::spatial;
    return TreemapViewMode::hierarchical;
}

} // namespace

std::string currentWorkingDirectory() {
    std::vector<char> buffer(4096);
    // ERANGE means the path did not fit, so the buffer doubles (4096, 8192, ...) and the call is
    // repeated; another error ends the loop.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string applicationVersion() {
    const std::string version = QV_APPLICATION_VERSION;
    return version.empty() ? std::string("0") : version;
}

std::string versionLine() { return "Quorvane " + applicationVersion(); }

bool graphicalSessionConfigured() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

LaunchMode launchModeFrom(const std::vector<std::string>& args, const std::string& cwd) {
    LaunchMode mode;
    if (const auto text = optionValue(args, "--view-mode")) mode.viewMode = launchViewMode(*text);
    mode.preview = std::find(args.begin(), args.end(), "--preview") != args.end();
    if (auto root = optionValue(args, "--scan-root")) {
        const std::filesystem::path path(*root);
        // Joined without normalising: "../data" under "/home/u" becomes "/home/u/../data".
        mode.scanRoot = path.is_absolute() ? *root : (std::filesystem::path(cwd) / path).string();
    }

    if (std::find(args.begin(), args.end(), "--keychain-selftest") != args.end()) {
        mode.kind = LaunchMode::Kind::keychainSelfTest;
        return mode;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        mode.kind = LaunchMode::Kind::version;
        return mode;
    }
    const auto flag = std::find(args.begin(), args.end(), "--render-snapshots");
    if (flag == args.end() || flag + 1 == args.end()) return mode;
    std::string directory = *(flag + 1);
    // An empty element counts as relative and yields the working folder itself. The slash is added
    // only where missing, so "out" under "/" becomes "/out", not "//out"; an empty `cwd` acts as
    // "/".
    if (directory.empty() || directory.front() != '/') {
        std::string base = cwd;
        if (base.empty() || base.back() != '/') base += '/';
        directory = base + directory;
    }
    mode.kind = LaunchMode::Kind::renderSnapshots;
    mode.outputDirectory = std::move(directory);
    return mode;
}

} // namespace quorvane::app
