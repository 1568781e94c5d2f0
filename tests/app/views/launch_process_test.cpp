#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

struct ProgramRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs the built program with no display at all and the X11 platform forced: a program that made an
// application object here would abort for want of a display instead of ending as it should.
ProgramRun runWithoutDisplay(const quorvane::test::TempTree& tree, const std::string& arguments) {
    const std::string errorFile = tree.path("stderr.txt");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb " +
                                std::string(QV_QUORVANE_PROGRAM) + " " + arguments + " 2>'" + errorFile + "'";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = ::pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errors(errorFile);
    std::ostringstream text;
    text << errors.rdbuf();
    run.errors = text.str();
    return run;
}

bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

TEST(LaunchProcess, SelfTestNeedsNoDisplayAndWinsOverSnapshots) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    for (const std::string& arguments :
         {std::string("--keychain-selftest"), "--render-snapshots " + out + " --keychain-selftest",
          std::string("--render-snapshots --keychain-selftest")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output.rfind("data-protection: ", 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_FALSE(exists(out));
}

TEST(LaunchProcess, SnapshotRunIsNotAvailableYetAndSaysSoOnOneLine) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    for (const std::string& arguments : {"--render-snapshots " + out, std::string("--render-snapshots relative-dir")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find("--render-snapshots"), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(exists(out));
}

} // namespace
} // namespace quorvane::app
