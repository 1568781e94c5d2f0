#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/treemap_options.h"

namespace quorvane::app {

// How this process runs, decided from its arguments before any window or application object exists.
struct LaunchMode {
    enum class Kind { normal, keychainSelfTest, version, renderSnapshots };

    Kind kind = Kind::normal;
    // The absolute output folder of a snapshot run; empty otherwise.
    std::string outputDirectory;
    // The window's launch options, read once here and applied by the workspace at its first show.
    // "--view-mode": its first occurrence with a value; an unknown name means the nested treemap.
    std::optional<TreemapViewMode> viewMode = std::nullopt;
    // "--preview" anywhere: the built-in preview snapshot instead of a scan.
    bool preview = false;
    // "--scan-root": its first occurrence with a value, made absolute against the working folder.
    std::optional<std::string> scanRoot = std::nullopt;

    bool operator==(const LaunchMode&) const = default;
};

// `args` is the argument list as the process got it (the program first). "--keychain-selftest"
// anywhere wins; else "--version" anywhere prints the version; else the first "--render-snapshots" with an element after it selects a snapshot
// run into that element, made absolute against `cwd` and otherwise taken as it is (it may even
// start with "--"). A trailing "--render-snapshots" is ignored.
// The window's options are read in every mode.
LaunchMode launchModeFrom(const std::vector<std::string>& args, const std::string& cwd);

// The process's working folder; "/" when it cannot be read.
std::string currentWorkingDirectory();

// True when a platform plugin may start: DISPLAY or WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names
// one explicitly (offscreen, vnc, …). Empty values count as unset.
bool graphicalSessionConfigured();

// The one line a window launch prints when no graphical session is configured.
// The running program's version: the build's project version, "0" when it is empty. The update
// checker compares against it and the installer's self-test reads it from "--version".
std::string applicationVersion();
// The one line "--version" prints, without its line feed: "Quorvane <version>".
std::string versionLine();

inline constexpr const char* kNoGraphicalSessionMessage =
    "quorvane: keine grafische Sitzung gefunden (DISPLAY/WAYLAND_DISPLAY nicht gesetzt); unter einer "
    "Desktop-Sitzung oder mit xvfb-run starten";

} // namespace quorvane::app
