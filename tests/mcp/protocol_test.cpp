/*
 * Talks to the built server program over its standard streams and checks the replies a client
 * would see, down to the bytes where these matter. The fixture starts one program per test over a
 * temporary history; a test sends JSON lines and reads the replies back in order. Where silence is
 * expected, a ping sent afterwards marks the point up to which nothing else may have come. The
 * tests outside the fixture start the program themselves, as they need another environment or a
 * history that can't be opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "server_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp::test;

namespace {

const Json kServerInfo = {{"name", "quorvane"}, {"version", "0.1.1"}};
const Json kCapabilities = {{"tools", {{"listChanged", false}}}};

Json expectedError(const Json& id, int code, const char* message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json resultReply(const Json& id, const Json& result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}; }

// The built program over a fresh history of two scans.
class McpProtocol : public ::testing::Test {
protected:
    McpProtocol() : history(tree), server(serverArguments(history.databasePath)) {}

    // Sends one tool call and takes the next message as its reply, so no other answer may be
    // outstanding. Null `arguments` leave the key out altogether, which differs from sending it as
    // null.
    Json call(const Json& id, const std::string& tool, const Json& arguments = nullptr) {
        Json params = {{"name", tool}};
        if (!arguments.is_null()) {
            params["arguments"] = arguments;
        }
        server.send(request(id, "tools/call", params));
        return server.readMessage();
    }

    // The order of declaration is the order of building: folder, history in it, program on that
    // history. Destruction runs the other way, so the program goes before its files do.
    TempTree tree;
    ServerHistory history;
    ChildProcess server;
};

TEST_F(McpProtocol, InitializeAnswersASupportedVersionAsAskedAndTheNewestOtherwise) {
    // A version on the server's list comes back as asked. Any other, such as "2024-10-07" or
    // "1999-01-01", is answered with "2025-11-25" and not with an error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
        {"2024-11-05", "2024-11-05"}, {"2024-10-07", "2025-11-25"}, {"1999-01-01", "2025-11-25"},
    };
    // The six handshakes go to one and the same process, so a repeated initialize has to be
    // answered like the first.
    int id = 0;
    for (const auto& [asked, answered] : cases) {
        server.send(request(++id, "initialize",
                            {{"protocolVersion", asked},
                             {"capabilities", Json::object()},
                             {"clientInfo", {{"name", "test"}, {"version", "1"}}}}));
        EXPECT_EQ(server.readMessage(), resultReply(id, {{"protocolVersion", answered},
                                                         {"capabilities", kCapabilities},
                                                         {"serverInfo", kServerInfo}}))
            << asked;
    }
}

TEST_F(McpProtocol, RequestsAndBadMessagesGetTheirExactReplies) {
    struct Case {
        std::string line;
        Json reply;
    };
    // The id comes back whenever it could be read: a request without a method or with the wrong
    // jsonrpc value keeps its 18 or 19. It is null for text that doesn't parse, such as the line
    // with id 16, which lacks its last brace, and for an array of messages, which is refused as a
    // whole. A null id in a request is itself invalid. Bad parameters of a tool call give -32602
    // as long as the name is missing or no string, or the arguments are no object.
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", resultReply(7, Json::object())},
        {R"({"jsonrpc":"2.0","id":"007","method":"ping","params":{}})", resultReply("007", Json::object())},
        {R"({"jsonrpc":"2.0","id":"x-1","method":"no/such"})", expectedError("x-1", -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":12,"method":"no/such"})", expectedError(12, -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":13,"method":"server/discover"})", expectedError(13, -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":14,"method":"resources/list"})", expectedError(14, -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":15,"method":"prompts/list"})", expectedError(15, -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":16,"method":"ping")", expectedError(nullptr, -32700, "Parse error")},
        {R"(not json at all)", expectedError(nullptr, -32700, "Parse error")},
        {R"([{"jsonrpc":"2.0","id":17,"method":"ping"}])", expectedError(nullptr, -32600, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":18})", expectedError(18, -32600, "Invalid Request")},
        {R"({"jsonrpc":"1.0","id":19,"method":"ping"})", expectedError(19, -32600, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", expectedError(nullptr, -32600, "Invalid Request")},
        {R"({"jsonrpc":"2.0","id":20,"method":"tools/call","params":{}})", expectedError(20, -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":21,"method":"tools/call","params":{"name":5}})",
         expectedError(21, -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":22,"method":"tools/call","params":{"name":"storage_list_scopes","arguments":[1]}})",
         expectedError(22, -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":23,"method":"tools/call","params":{"name":"storage_list_scopes","arguments":"a"}})",
         expectedError(23, -32602, "Invalid params")},
    };
    for (const Case& c : cases) {
        server.send(c.line + "\n");
        // Read as raw text, because parsing would lose the spelling that the last check looks at.
        const auto line = server.readLine();
        ASSERT_TRUE(line.has_value()) << c.line;
        const Json reply = parseJson(*line);
        EXPECT_EQ(reply, c.reply) << c.line;
        // Written back as it came, not merely as an equal value: "007" stays a string.
        EXPECT_NE(line->find("\"id\":" + dumpCompact(c.reply.at("id"))), std::string::npos) << *line;
    }
}

TEST_F(McpProtocol, ARequestBeforeTheHandshakeIsAnswered) {
    server.send(request(1, "tools/list"));
    const Json reply = server.readMessage();
    ASSERT_TRUE(reply.contains("result")) << reply;
    EXPECT_EQ(reply.at("result").at("tools").size(), 5u);
    // Without a cursor the five tools are the whole list, not its first page.
    EXPECT_FALSE(reply.at("result").contains("nextCursor"));
}

TEST_F(McpProtocol, NotificationsAreNeverAnswered) {
    // None of the three has an id, which makes them notifications. The last one also has an
    // unknown method and parameters in an array, and even that must not bring an error.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                "\n"
                R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3,"reason":"x"}})"
                "\n"
                R"({"jsonrpc":"2.0","method":"no/such/notification","params":[1,2]})"
                "\n");
    server.send(request(99, "ping"));
    // Replies are read in order, so an answer to a notification would turn up here in place of the
    // ping's.
    EXPECT_EQ(server.readMessage(), resultReply(99, Json::object()));
}

TEST_F(McpProtocol, MessagesAreFoundWhateverTheReadsCutThem) {
    // Two in one write, the second with a CR before its line end.
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                "\n"
                R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                "\r\n");
    EXPECT_EQ(server.readMessage(), resultReply(1, Json::object()));
    EXPECT_EQ(server.readMessage(), resultReply(2, Json::object()));
    // One message over three writes, cut inside a key and between CR and LF.
    const std::string whole = R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
                              "\r\n";
    server.send(whole.substr(0, 10));
    // The pause gives the server time to read the first piece by itself; without it the pieces
    // could arrive joined and the test would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The 42 bytes go out as 10, 31 and 1: this piece ends with the CR, and the LF follows alone.
    server.send(whole.substr(10, whole.size() - 11));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    server.send(whole.substr(whole.size() - 1));
    EXPECT_EQ(server.readMessage(), resultReply(3, Json::object()));
}

TEST_F(McpProtocol, AOneMegabyteLineGoesThroughWhole) {
    // Long enough to need many reads and writes, yet below the limit of four MiB for a line.
    const std::string parent(1 << 20, 'p');
    const Json reply = call(5, "storage_get_structure", {{"parent_id", parent}});
    // The message is cut to 300 characters, since the reply repeats the long parent id.
    ASSERT_TRUE(reply.contains("result")) << reply.dump().substr(0, 300);
    const Json& result = reply.at("result");
    EXPECT_FALSE(result.contains("isError"));
    EXPECT_EQ(result.at("structuredContent").at("data").at("parent_id"), parent);
    // The id comes back twice, once in the structured content and once inside the text, so the
    // reply is more than twice as long as the request.
    EXPECT_EQ(parseJson(result.at("content")[0].at("text").get<std::string>()).at("data").at("parent_id"), parent);
}

TEST_F(McpProtocol, ASuccessfulCallCarriesTheEnvelopeAsTextAndAsStructuredContent) {
    const Json result = call(1, "storage_compare_history", {{"root_path", history.root}}).at("result");
    EXPECT_FALSE(result.contains("isError"));
    ASSERT_EQ(result.at("content").size(), 1u);
    EXPECT_EQ(result.at("content")[0].at("type"), "text");
    // Copies, as the dates are taken out below before the two forms are compared.
    Json text = parseJson(result.at("content")[0].at("text").get<std::string>());
    Json structured = result.at("structuredContent");
    EXPECT_EQ(text.at("scan_id"), "scan-new");
    EXPECT_TRUE(text.at("generated_at").is_string());
    EXPECT_TRUE(structured.at("generated_at").is_number());
    // Dates are the one intended difference: the text has generated_at as a string, the structured
    // form as a number. With the three date fields removed, the rest must be equal.
    text.at("data").erase("previous_scanned_at");
    text.at("data").erase("current_scanned_at");
    structured.at("data").erase("previous_scanned_at");
    structured.at("data").erase("current_scanned_at");
    text.erase("generated_at");
    structured.erase("generated_at");
    EXPECT_EQ(text, structured);
}

TEST_F(McpProtocol, FailuresAndUnknownNamesAreErrorFlaggedResults) {
    struct Case {
        std::string tool;
        Json arguments;
        std::string text;
    };
    // Tool names have to match exactly: neither another case nor a blank at the end is forgiven.
    // Such failures are results with isError set, not JSON-RPC errors, and the whole reply is
    // compared, so an additional structuredContent would fail the test.
    const std::vector<Case> cases = {
        {"Storage_List_Scopes", nullptr, "Unknown read-only storage tool: Storage_List_Scopes"},
        {"storage_list_scopes ", nullptr, "Unknown read-only storage tool: storage_list_scopes "},
        {"storage_compare_history", nullptr, "Missing required argument: scan_id or root_path"},
        // The engine's German text passes through unchanged.
        {"storage_preview_cleanup", {{"action_id", "advisory-1"}, {"keeper_target_id", "keeper"}}, kNotExecutableText},
    };
    int id = 0;
    for (const Case& c : cases) {
        Json params = {{"name", c.tool}};
        if (!c.arguments.is_null()) {
            params["arguments"] = c.arguments;
        }
        server.send(request(++id, "tools/call", params));
        const auto line = server.readLine();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(parseJson(*line),
                  resultReply(id, {{"content", {{{"type", "text"}, {"text", c.text}}}}, {"isError", true}}))
            << c.tool;
        if (c.text == kNotExecutableText) {
            EXPECT_NE(line->find("lässt sich nicht"), std::string::npos) << "written as UTF-8, not escaped";
        }
    }
}

TEST_F(McpProtocol, AListLimitThatIsNoIntegerCountsAsAbsent) {
    {
        // The block closes this second store before the server is asked for its scopes.
        ScanSnapshotStore store(history.databasePath);
        for (int i = 0; i < 25; ++i) {
            store.save(snapshotOf("extra-" + std::to_string(i), "/extra/" + std::to_string(i), 3000 + i));
        }
    }
    const auto count = [&](const Json& limit) {
        return call(1, "storage_list_scopes", {{"limit", limit}})
            .at("result")
            .at("structuredContent")
            .at("data")
            .size();
    };
    // "5" and 5.0 are no integers for the tool, so the default of 20 applies. The integer 5 is
    // taken as it is, and 1000 gives all there are: the 25 roots added here and the one of the
    // fixture's history.
    EXPECT_EQ(count("5"), 20u);
    EXPECT_EQ(count(5.0), 20u);
    EXPECT_EQ(count(5), 5u);
    EXPECT_EQ(count(1000), 26u);
}

// A writer holds the history's write lock, with a row written but not committed: the server's
// reads neither wait for it nor see its row; they answer from what was committed.
TEST_F(McpProtocol, ReadsAnswerWhileAWriterHoldsTheHistory) {
    server.send(request(1, "ping"));
    ASSERT_EQ(server.readMessage(), resultReply(1, Json::object())); // the history is open
    RawDatabase writer(history.databasePath);
    // IMMEDIATE takes SQLite's write lock at once instead of at the first write.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO scan_snapshots(scan_id, root_path, scanned_at, payload, root_name) "
                "VALUES('scan-uncommitted', '/elsewhere', 3000, x'7b7d', 'elsewhere')");
    server.send(request(2, "tools/call", {{"name", "storage_list_scopes"}}));
    server.send(
        request(3, "tools/call", {{"name", "storage_compare_history"}, {"arguments", {{"root_path", history.root}}}}));
    // Read while the writer still holds its lock: reads kept waiting for it would give up, busy.
    const Json scopes = server.readMessage();
    EXPECT_EQ(scopes.at("id"), 2);
    ASSERT_TRUE(scopes.contains("result")) << scopes.dump();
    EXPECT_FALSE(scopes.at("result").contains("isError")) << scopes.dump();
    // The uncommitted row has a root of its own, so a server that saw it would list two scopes.
    EXPECT_EQ(scopes.at("result").at("structuredContent").at("data").size(), 1u) << scopes.dump();
    const Json comparison = server.readMessage();
    EXPECT_EQ(comparison.at("id"), 3);
    ASSERT_TRUE(comparison.contains("result")) << comparison.dump();
    EXPECT_FALSE(comparison.at("result").contains("isError")) << comparison.dump();
    EXPECT_EQ(comparison.at("result").at("structuredContent").at("scan_id"), "scan-new") << comparison.dump();
    // Only after both replies are in; an earlier rollback would let a waiting read succeed and
    // hide the wait.
    writer.exec("ROLLBACK");
}

TEST_F(McpProtocol, EndOfInputEndsTheProgramWithStatusZero) {
    server.send(request(1, "ping"));
    EXPECT_EQ(server.readMessage(), resultReply(1, Json::object()));
    server.closeInput();
    // Reads until the output ends, so anything written after the ping's answer would show up.
    EXPECT_EQ(server.readAllOutput(), "");
    EXPECT_TRUE(exitedWith(server.waitForExit(), 0));
    EXPECT_EQ(server.readAllErrors(), "");
}

TEST_F(McpProtocol, AClientThatStopsReadingEndsTheProgramQuietly) {
    // Closed before the request is sent, so that the answer is certain to find no reader. Since
    // the input stays open, the failed write is the only thing that can end the program, and it
    // has to do so with status 0 and not by a signal.
    server.closeOutput();
    server.send(request(1, "ping")); // the answer finds no reader; the input stays open
    EXPECT_TRUE(exitedWith(server.waitForExit(), 0));
    EXPECT_EQ(server.readAllErrors(), "");
}

TEST(McpProgramStart, WithOnlyHomeSetTheHistoryIsInTheDataFolder) {
    TempTree home;
    // The program gets no other variable, so the folder has to be derived from HOME alone. The
    // options hold just a pointer to this list, which therefore has to stay alive while the child
    // is started.
    const std::vector<std::string> environment = {"HOME=" + home.root()};
    ChildProcess::Options options;
    options.environment = &environment;
    ChildProcess server({QV_MCP_PROGRAM}, options);
    server.send(request(1, "ping"));
    EXPECT_EQ(server.readMessage(), resultReply(1, Json::object()));
    struct stat st {};
    // The answered ping shows that the program is up, and by then the history file must exist
    // along with the folders above it.
    EXPECT_EQ(::stat(home.path(".local/share/Quorvane/scan-index.sqlite").c_str(), &st), 0);
    server.closeInput();
    EXPECT_TRUE(exitedWith(server.waitForExit(), 0));
}

TEST(McpProgramStart, AnUnopenableHistoryGivesOneErrorLineAndNoOutput) {
    TempTree tree;
    // A regular file stands where the path needs a folder, so the history can be neither opened
    // nor created, whatever rights the test runs with.
    tree.write("plain-file", "not a folder");
    ChildProcess server({QV_MCP_PROGRAM, "--database", tree.path("plain-file/history.sqlite")});
    const int status = server.waitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_EQ(server.readAllOutput(), "");
    const std::string errors = server.readAllErrors();
    // One line end in all, together with the check that the text ends with it, means exactly one
    // line.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(errors.ends_with("\n")) << errors;
    EXPECT_NE(errors.find("plain-file"), std::string::npos) << errors;
}

} // namespace
