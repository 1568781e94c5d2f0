#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/launch_mode.h"

namespace quorvane::app {
namespace {

using Kind = LaunchMode::Kind;

struct LaunchCase {
    const char* name;
    std::vector<std::string> args;
    LaunchMode expected;
};

TEST(LaunchMode, ArgumentsDecideTheMode) {
    const std::string cwd = "/home/anna/work";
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
        {"only exact elements count", {"quorvane", "--keychain-selftest=1", "--Render-Snapshots", "x"}, {}},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchModeFrom(c.args, cwd), c.expected);
    }
}

TEST(LaunchMode, RelativeFolderJoinsTheRootDirectoryWithOneSlash) {
    EXPECT_EQ(launchModeFrom({"quorvane", "--render-snapshots", "shots"}, "/").outputDirectory, "/shots");
    EXPECT_EQ(launchModeFrom({"quorvane", "--render-snapshots", "shots"}, "/srv/").outputDirectory, "/srv/shots");
}

} // namespace
} // namespace quorvane::app
