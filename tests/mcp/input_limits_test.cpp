/*
 * Pushes input to its limits against the built server program and against a server run inside the
 * test process. Lines that are too deep or too long must cost one JSON-RPC error, after which a
 * plain ping shows that the server still reads at the right place. The fixture starts the program
 * over a temporary history, while the string builders make lines of an exact depth or size. Two
 * further tests leave the fixture out: one starts the program on unusable history paths, the other
 * throws from a tool handler while the server works on pipes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "mcp/json_rpc_server.h"
#include "server_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

Json errorReply(const Json& id, int code, const char* message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json pong(const Json& id) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", Json::object()}}; }

// A ping whose params pad the line to exactly `bytes` bytes (without its line end).
std::string pingOfLength(int id, std::size_t bytes) {
    const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"pad":")";
    const std::string tail = R"("}})";
    // The subtraction is unsigned, so `bytes` must cover at least head and tail. With a one-digit
    // id these take 57 and 3 bytes, so a line of 100 bytes gets 40 bytes of padding.
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// `depth` counts the arrays alone. The brackets balance, so depth is the only reason for the
// parser to refuse the line.
std::string nested(std::size_t depth) {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"storage_list_scopes","arguments":{"a":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}}}";
}

// The peak resident memory of a process so far, in kiB ("VmHWM" of /proc/<pid>/status).
std::int64_t peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // The six characters of the label are cut off; stoll then skips the blanks before the
            // number and stops at the unit behind it.
            return std::stoll(line.substr(6));
        }
    }
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and the caller goes on with 0.
    ADD_FAILURE() << "no VmHWM for " << pid;
    return 0;
}

class McpInputLimits : public ::testing::Test {
protected:
    McpInputLimits() : history(tree), server(serverArguments(history.databasePath), options()) {}

    static ChildProcess::Options options() {
        ChildProcess::Options o;
        o.patience = 60000;
        return o;
    }

    // Members are built in this order and destroyed in reverse: the history needs the folder, the
    // server needs the history's path, and the server goes first at the end.
    TempTree tree;
    ServerHistory history;
    ChildProcess server;
};

TEST_F(McpInputLimits, AHundredThousandLevelsDeepGetOneErrorAndTheServerGoesOn) {
    server.send(nested(100'000) + "\n");
    // The line carries id 1, yet the reply's id is null: a message that failed to parse has no id
    // to give back.
    EXPECT_EQ(server.readMessage(), errorReply(nullptr, -32700, "Parse error"));
    server.send(request(2, "ping"));
    EXPECT_EQ(server.readMessage(), pong(2));
}

TEST_F(McpInputLimits, NestingIsAllowedUpToItsLimit) {
    // The message, params and arguments are three levels; the array inside makes up the rest.
    server.send(nested(kMaximumNesting - 3) + "\n");
    const Json allowed = server.readMessage();
    EXPECT_TRUE(allowed.contains("result")) << allowed.dump();
    // One array more than before makes kMaximumNesting + 1 levels in all, the smallest depth that
    // is refused.
    server.send(nested(kMaximumNesting - 2) + "\n");
    EXPECT_EQ(server.readMessage(), errorReply(nullptr, -32700, "Parse error"));
}

TEST_F(McpInputLimits, ALineAboveFourMiBIsRefusedAndOneAtTheLimitIsAnswered) {
    server.send(pingOfLength(1, kMaximumLineBytes) + "\n");
    EXPECT_EQ(server.readMessage(), pong(1));
    // The ping travels in the same write as the refused line, so its answer shows that skipping
    // stops at the line end and doesn't swallow what follows.
    server.send(pingOfLength(2, kMaximumLineBytes + 1) + "\n" + request(3, "ping"));
    EXPECT_EQ(server.readMessage(), errorReply(nullptr, -32600, "Invalid Request"));
    EXPECT_EQ(server.readMessage(), pong(3));
}

TEST_F(McpInputLimits, ASixtyFourMiBLineIsSkippedWithoutBeingHeldWhole) {
    server.send(request(1, "ping"));
    EXPECT_EQ(server.readMessage(), pong(1));
    // Measured after a first answer, so that the memory needed for starting up is already part of
    // the peak and isn't counted as growth.
    const std::int64_t idle = peakResidentKiB(server.pid());

    const std::string megabyte(1 << 20, 'x');
    // No line end is sent until the 64 pieces are through, so head, padding and tail form one
    // single line.
    server.send(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"pad":")");
    for (int i = 0; i < 64; ++i) {
        server.send(megabyte);
    }
    server.send("\"}}\n" + request(3, "ping"));
    EXPECT_EQ(server.readMessage(), errorReply(nullptr, -32600, "Invalid Request"));
    EXPECT_EQ(server.readMessage(), pong(3));

    const std::int64_t grown = peakResidentKiB(server.pid()) - idle;
    // The padding alone is 64 * 1024 kiB, so a server that kept the whole line would reach this
    // bound.
    EXPECT_LT(grown, 64 * 1024) << "peak grew by " << grown << " kiB";
}

// A FIFO would block the history's open for ever: the program refuses it at once.
TEST(McpProgramStart, AHistoryThatIsNoRegularFileEndsTheStartAtOnce) {
    TempTree tree;
    for (const std::string& path : {tree.fifo("history.fifo"), tree.mkdir("history-folder")}) {
        SCOPED_TRACE(path);
        ChildProcess server({QV_MCP_PROGRAM, "--database", path});
        const int status = server.waitForExit();
        // WIFEXITED rules out an end by a signal; the program has to leave by itself with a
        // failing status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        EXPECT_EQ(server.readAllOutput(), "");
        EXPECT_NE(server.readAllErrors().find("not a regular file"), std::string::npos);
    }
}

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    // A closing bracket lowers the depth again, so "[][][][]" stays at 1. In the cases with
    // backslashes, an escaped quote doesn't end its string, while the quote after an escaped
    // backslash does; the arrays behind them therefore count, giving depth 3 for `[[]]` inside the
    // outer array and 2 for `[]`.
    const struct {
        const char* text;
        int limit;
        bool deeper;
    } cases[] = {
        {"[[]]", 2, false},
        {"[[[]]]", 2, true},
        {R"({"a":{"b":[]}})", 3, false},
        {R"({"a":{"b":[[]]}})", 3, true},
        {R"(["[[[[[[", "{{{{"])", 1, false},
        {R"(["\"[[[[", "\\", [[]]])", 2, true},
        {R"(["\"[[[[", "\\", []])", 2, false},
        {"[][][][]", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nestsDeeperThan(c.text, c.limit), c.deeper) << c.text;
    }
}

// A server on pipes in this process, whose one tool runs out of memory.
TEST(JsonRpcServerMemory, RunningOutOfMemoryInACallAnswersWithAnInternalError) {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string messages = request(1, "tools/call", {{"name", "greedy"}, {"arguments", Json::object()}}) +
                                 request(2, "tools/call", {{"name", "modest"}});
    // Nobody reads yet, so both requests have to fit into the pipe's buffer. Closing the write end
    // next lets serve() find the end of input and return.
    ASSERT_EQ(::write(in[1], messages.data(), messages.size()), static_cast<ssize_t>(messages.size()));
    ::close(in[1]);
    JsonRpcServer server(
        [](const std::string& name, const ToolArguments&) {
            if (name == "greedy") {
                throw std::bad_alloc();
            }
            return ToolResult{{ToolTextContent{"ok"}}, std::nullopt, std::nullopt};
        },
        in[0], out[1]);
    server.serve();
    ::close(out[1]);
    std::string output;
    char chunk[4096];
    // The write end was closed after serve() returned, so this loop meets the end of the output
    // instead of blocking.
    for (ssize_t n = 0; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(in[0]);
    ::close(out[0]);
    const auto lineEnd = output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << output;
    EXPECT_EQ(parseJson(output.substr(0, lineEnd)), errorReply(1, -32603, "Internal error"));
    const Json second = parseJson(output.substr(lineEnd + 1, output.find('\n', lineEnd + 1) - lineEnd - 1));
    EXPECT_EQ(second.at("id"), 2);
    EXPECT_TRUE(second.contains("result"));
}

} // namespace
