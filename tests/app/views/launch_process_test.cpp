/*
 * Starts the built program as a child process with the display variables removed and judges it
 * from outside, by exit status, standard output and standard error. The tests share one runner
 * that goes through the shell and differ in arguments and environment prefix. They pin three
 * outcomes: the self-test ends with 0, a run without a graphical session with 1, and a snapshot
 * run with 2.
 */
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

// What one finished run left behind. The status stays -1 when popen could not start the command, a
// value no finished run can give.
struct ProgramRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// The X11 platform forced with no display: a program that made an application object here would
// abort for want of a display instead of ending as it should.
constexpr const char* kForcedX11 = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ";
// No display and no platform named: as started from a text console or over ssh.
constexpr const char* kNoSession = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM ";

// Builds one shell line from prefix, program, arguments and redirection. The shell splits the
// arguments at spaces, so one string can carry several options. The pipe carries standard output
// alone; standard error goes to a file in the tree, which is read after pclose() has waited for
// the command to end.
ProgramRun runWithoutDisplay(const quorvane::test::TempTree& tree, const std::string& arguments,
                             const char* environment = kForcedX11) {
    const std::string errorFile = tree.path("stderr.txt");
    const std::string command =
        environment + std::string(QV_QUORVANE_PROGRAM) + " " + arguments + " 2>'" + errorFile + "'";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = ::pclose(pipe);
    // A death by signal becomes 128 plus the signal's number, as shells report it: an abort,
    // signal 6, gives 134 and cannot pass for an expected 0, 1 or 2.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errors(errorFile);
    std::ostringstream text;
    text << errors.rdbuf();
    run.errors = text.str();
    return run;
}

// lstat() does not follow links, so a dangling link counts as existing too.
bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

TEST(LaunchProcess, SelfTestNeedsNoDisplayAndWinsOverSnapshots) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    // The third form gives --render-snapshots no folder but another option right after it; the
    // self-test has to win there as well.
    for (const std::string& arguments :
         {std::string("--keychain-selftest"), "--render-snapshots " + out + " --keychain-selftest",
          std::string("--render-snapshots --keychain-selftest")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        // With start position 0, rfind() can match at the very beginning only, which makes this a
        // prefix test.
        EXPECT_EQ(run.output.rfind("data-protection: ", 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
        EXPECT_EQ(run.errors, "");
    }
    // The second run named this folder, so its absence shows that no snapshot output was begun.
    EXPECT_FALSE(exists(out));
}

TEST(LaunchProcess, SnapshotRunIsNotAvailableYetAndSaysSoOnOneLine) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    for (const std::string& arguments : {"--render-snapshots " + out, std::string("--render-snapshots relative-dir")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments);
        // Status 2 keeps this case apart from the 1 of a missing graphical session.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find("--render-snapshots"), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(exists(out));
}

TEST(LaunchProcess, WindowWithoutAGraphicalSessionSaysSoOnOneLineAndEndsWithOne) {
    quorvane::test::TempTree tree;
    // The empty string is a plain start without options.
    for (const std::string& arguments : {std::string(), std::string("--preview")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments, kNoSession);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "quorvane: keine grafische Sitzung gefunden (DISPLAY/WAYLAND_DISPLAY nicht gesetzt); "
                              "unter einer Desktop-Sitzung oder mit xvfb-run starten\n");
    }
    // The modes that need no display still run.
    const ProgramRun selfTest = runWithoutDisplay(tree, "--keychain-selftest", kNoSession);
    EXPECT_EQ(selfTest.exitStatus, 0) << selfTest.errors;
    EXPECT_EQ(selfTest.output.rfind("data-protection: ", 0), 0u) << selfTest.output;
    const ProgramRun snapshots = runWithoutDisplay(tree, "--render-snapshots " + tree.path("shots"), kNoSession);
    EXPECT_EQ(snapshots.exitStatus, 2) << snapshots.errors;
}

} // namespace
} // namespace quorvane::app
