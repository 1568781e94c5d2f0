/*
 * Checks how launchModeFrom turns the argument list and a working directory into one LaunchMode:
 * which mode to start in, the snapshot folder and the options for the window. The tables call it
 * with a fixed directory and compare the returned fields, so no model or window is needed. One
 * table covers the mode and its folder, the other the window options that travel in the same
 * value. The remaining tests cover the version line and the joining of relative folders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/launch_mode.h"

namespace quorvane::app {
namespace {

using Kind = LaunchMode::Kind;

// An expected value of {} is a default LaunchMode, the result when no mode is asked for. The rows
// that name a kind set only the kind and the output folder.
struct LaunchCase {
    const char* name;
    std::vector<std::string> args;
    LaunchMode expected;
};

TEST(LaunchMode, ArgumentsDecideTheMode) {
    const std::string cwd = "/home/anna/work";
    // The self-test wins over the version, and the version over snapshots, wherever they stand in
    // the list. That holds even for an element in the place of a folder: "--render-snapshots
    // --keychain-selftest" is a self-test, while "--render-snapshots --preview" writes to a folder
    // named "--preview".
    const std::vector<LaunchCase> cases{
        {"no arguments", {"quorvane"}, {}},
        {"other arguments", {"quorvane", "--scan-root", "/data", "--preview"}, {}},
        {"self-test", {"quorvane", "--keychain-selftest"}, {Kind::keychainSelfTest, ""}},
        {"both modes: the self-test comes first",
         {"quorvane", "--render-snapshots", "/out", "--keychain-selftest"},
         {Kind::keychainSelfTest, ""}},
        {"self-test before snapshots",
         {"quorvane", "--keychain-selftest", "--render-snapshots", "/out"},
         {Kind::keychainSelfTest, ""}},
        {"self-test as the snapshot folder",
         {"quorvane", "--render-snapshots", "--keychain-selftest"},
         {Kind::keychainSelfTest, ""}},
        {"snapshots into an absolute folder",
         {"quorvane", "--render-snapshots", "/tmp/shots"},
         {Kind::renderSnapshots, "/tmp/shots"}},
        {"a relative folder is made absolute",
         {"quorvane", "--render-snapshots", "shots/today"},
         {Kind::renderSnapshots, "/home/anna/work/shots/today"}},
        {"the folder may look like an option",
         {"quorvane", "--render-snapshots", "--preview"},
         {Kind::renderSnapshots, "/home/anna/work/--preview"}},
        {"the first flag counts",
         {"quorvane", "--render-snapshots", "a", "--render-snapshots", "b"},
         {Kind::renderSnapshots, "/home/anna/work/a"}},
        {"a trailing flag is ignored", {"quorvane", "--scan-root", "/data", "--render-snapshots"}, {}},
        {"version", {"quorvane", "--version"}, {Kind::version, ""}},
        {"version before snapshots", {"quorvane", "--render-snapshots", "/out", "--version"}, {Kind::version, ""}},
        {"the self-test before the version",
         {"quorvane", "--version", "--keychain-selftest"},
         {Kind::keychainSelfTest, ""}},
        {"only exact elements count", {"quorvane", "--keychain-selftest=1", "--Render-Snapshots", "x"}, {}},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchMode mode = launchModeFrom(c.args, cwd);
        // Only these two fields are compared. The row with "--scan-root" and "--preview" can
        // therefore expect {}, although its window options are set.
        EXPECT_EQ(mode.kind, c.expected.kind);
        EXPECT_EQ(mode.outputDirectory, c.expected.outputDirectory);
    }
}

// The window's options, read in the same pass; the view model applies them at its first show.
TEST(LaunchMode, WindowOptionsAreReadOnce) {
    const std::string cwd = "/home/anna/work";
    // An empty optional means the option was absent or had no value, so the window keeps what it
    // has. An unknown view mode is different: it yields hierarchical.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<TreemapViewMode> viewMode;
        bool preview;
        std::optional<std::string> scanRoot;
    };
    // In the row of trailing options "--view-mode" is read twice: as the folder after
    // "--scan-root", giving a path below the working directory, and as an option of its own, which
    // has no value and so sets no mode.
    const std::vector<Case> cases{
        {"nothing", {"quorvane"}, std::nullopt, false, std::nullopt},
        {"all three",
         {"quorvane", "--view-mode", "icicle", "--preview", "--scan-root", "/data"},
         TreemapViewMode::icicle,
         true,
         std::string("/data")},
        {"unknown mode", {"quorvane", "--view-mode", "Flat"}, TreemapViewMode::hierarchical, false, std::nullopt},
        {"first occurrence",
         {"quorvane", "--view-mode", "flat", "--view-mode", "spatial"},
         TreemapViewMode::flat,
         false,
         std::nullopt},
        {"relative root",
         {"quorvane", "--scan-root", "some/folder"},
         std::nullopt,
         false,
         std::string("/home/anna/work/some/folder")},
        {"trailing options",
         {"quorvane", "--scan-root", "--view-mode"},
         std::nullopt,
         false,
         std::string("/home/anna/work/--view-mode")},
        {"options beside a mode", {"quorvane", "--keychain-selftest", "--preview"}, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchMode mode = launchModeFrom(c.args, cwd);
        EXPECT_EQ(mode.viewMode, c.viewMode);
        EXPECT_EQ(mode.preview, c.preview);
        EXPECT_EQ(mode.scanRoot, c.scanRoot);
    }
}

TEST(LaunchMode, VersionLineNamesTheBuildVersion) {
    // Checked first because the comparison below would also hold for an empty version.
    EXPECT_FALSE(applicationVersion().empty());
    EXPECT_EQ(versionLine(), "Quorvane " + applicationVersion());
}

TEST(LaunchMode, RelativeFolderJoinsTheRootDirectoryWithOneSlash) {
    // Both directories already end in a slash, so none may be added: "/" and "shots" give
    // "/shots", not "//shots". The tables above cover a directory without one.
    EXPECT_EQ(launchModeFrom({"quorvane", "--render-snapshots", "shots"}, "/").outputDirectory, "/shots");
    EXPECT_EQ(launchModeFrom({"quorvane", "--render-snapshots", "shots"}, "/srv/").outputDirectory, "/srv/shots");
}

} // namespace
} // namespace quorvane::app
