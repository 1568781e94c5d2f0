#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp::test;

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command to its end; its exit status and everything it wrote to standard output and error.
struct Finished {
    int status = -1;
    std::string output;
};

Finished run(const std::vector<std::string>& arguments, const std::string& workingFolder = {}) {
    // npm may stay silent for long on a slow network.
    ChildProcess::Options options;
    options.workingFolder = workingFolder;
    options.patience = 600000;
    options.mergeErrors = true;
    ChildProcess child(arguments, options);
    child.closeInput();
    Finished finished;
    finished.output = child.readAllOutput();
    finished.status = child.waitForExit();
    return finished;
}

bool nodeAvailable() { return run({"node", "--version"}).status == 0; }

// The client's packages installed from the committed lock file into a folder of the build tree;
// installed again whenever the lock file changes.
void installClient(const fs::path& source, const fs::path& work) {
    fs::create_directories(work);
    for (const char* name : {"package.json", "package-lock.json", "client.mjs"}) {
        fs::copy_file(source / name, work / name, fs::copy_options::overwrite_existing);
    }
    const fs::path stamp = work / "node_modules" / ".installed-lock.json";
    if (fs::exists(stamp) && fileText(stamp) == fileText(work / "package-lock.json")) {
        return;
    }
    const Finished install = run({"npm", "ci", "--no-audit", "--no-fund"}, work.string());
    ASSERT_TRUE(exitedWith(install.status, 0)) << "npm ci failed:\n" << install.output;
    fs::copy_file(work / "package-lock.json", stamp, fs::copy_options::overwrite_existing);
}

TEST(OfficialClient, ListsAndCallsEveryToolThenTheServerEndsWithStatusZero) {
    ASSERT_TRUE(nodeAvailable()) << "node is needed for this test (scripts/install-deps installs it)";
    installClient(QV_MCP_INTEROP_SOURCE, QV_MCP_INTEROP_WORK);
    if (HasFatalFailure()) {
        return;
    }
    TempTree tree;
    const ServerHistory history(tree);
    const Finished client = run({"node", (fs::path(QV_MCP_INTEROP_WORK) / "client.mjs").string(), QV_MCP_PROGRAM,
                                 history.databasePath, history.root});
    EXPECT_TRUE(exitedWith(client.status, 0)) << client.output;
    EXPECT_EQ(client.output, "ok\n");
}

} // namespace
