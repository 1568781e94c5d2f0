/*
 * Checks how the server divides its work between reading and tool calls. The fixture runs serve()
 * on a second thread over two pipes and holds tool calls back on a shared future, so a test can
 * look at the server while a call is under way. A test sends lines, waits until a call has been
 * recorded as started, checks what is answered meanwhile, and then releases the calls. The record
 * of started calls is shared between threads and guarded by a mutex. The last test needs no second
 * thread, as its input is complete before serve() runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/support/json.h"
#include "mcp/json_rpc_server.h"
#include "server_process.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

// A server on two pipes, serving on its own thread, whose tool calls wait until the test lets them go.
class JsonRpcServerThreads : public ::testing::Test {
protected:
    JsonRpcServerThreads() {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        m_toServer = in[1];
        m_fromServer = out[0];
        m_serverIn = in[0];
        m_serverOut = out[1];
        server = std::make_unique<JsonRpcServer>(
            [this](const std::string& name, const ToolArguments&) {
                {
                    // The lock covers the record only. Were it still held during the wait on
                    // `release`, startedCalls() and waitForStarted() would block until the calls
                    // are let go.
                    std::lock_guard lock(m_mutex);
                    started.push_back(name);
                }
                m_startedChanged.notify_all();
                release.wait(); // shared by every call: once set, all run
                return ToolResult{{ToolTextContent{"done " + name}}, std::nullopt, std::nullopt};
            },
            m_serverIn, m_serverOut);
        serving = std::async(std::launch::async, [this] { server->serve(); });
    }

    // The order matters: a held call would keep serve() from returning, and so would an open
    // input. Only once the serving thread is done may the server and the descriptors it uses go
    // away.
    ~JsonRpcServerThreads() override {
        releaseCalls();
        closeInput();
        serving.wait();
        server.reset();
        for (const int fd : {m_fromServer, m_serverIn, m_serverOut}) {
            ::close(fd);
        }
    }

    void send(const std::string& bytes) {
        // A failed assertion leaves this function only; the test that called it goes on.
        ASSERT_EQ(::write(m_toServer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void closeInput() {
        // The test and the destructor may both close the input. The -1 keeps the second call from
        // closing a descriptor number that may by then belong to something else.
        if (m_toServer >= 0) {
            ::close(m_toServer);
            m_toServer = -1;
        }
    }

    void releaseCalls() {
        // Setting a promise twice throws, and the destructor releases again after a test that
        // already did.
        if (!m_released) {
            m_released = true;
            m_releasePromise.set_value();
        }
    }

    // One read may bring several messages or part of one. What lies behind the first line end
    // stays in m_buffer for the next call, and the pipe is read only when no whole line is left.
    Json readMessage() {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                const std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return parseJson(line);
            }
            char chunk[4096];
            const ssize_t n = ::read(m_fromServer, chunk, sizeof chunk);
            if (n <= 0) {
                ADD_FAILURE() << "the server's output ended";
                return Json();
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::vector<std::string> startedCalls() {
        std::lock_guard lock(m_mutex);
        return started;
    }

    // Waits until `count` calls have started; false after a generous while.
    bool waitForStarted(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked under the lock, before waiting and at every wake-up, so a call
        // that started earlier isn't missed and a spurious wake-up does no harm.
        return m_startedChanged.wait_for(lock, std::chrono::seconds(20), [&] { return started.size() >= count; });
    }

    static std::string callOf(int id, const std::string& tool) {
        return request(id, "tools/call", {{"name", tool}, {"arguments", Json::object()}});
    }

    // Must be declared before `release`, whose initializer takes the future from it.
    std::promise<void> m_releasePromise;
    std::shared_future<void> release = m_releasePromise.get_future().share();
    bool m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_startedChanged;
    std::vector<std::string> started;
    int m_toServer = -1, m_fromServer = -1, m_serverIn = -1, m_serverOut = -1;
    std::string m_buffer;
    std::unique_ptr<JsonRpcServer> server;
    std::future<void> serving;
};

TEST_F(JsonRpcServerThreads, TheReaderAnswersWhileAToolCallRuns) {
    send(callOf(1, "slow"));
    ASSERT_TRUE(waitForStarted(1));
    send(request(2, "ping"));
    send(request(3, "initialize", {{"protocolVersion", "2025-06-18"}}));
    send(request(4, "tools/list"));
    EXPECT_EQ(readMessage().at("id"), 2);
    EXPECT_EQ(readMessage().at("result").at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(readMessage().at("result").at("tools").size(), 5u);
    // Three later requests have been answered by now, and the held call is still the only one that
    // reached the handler.
    EXPECT_EQ(startedCalls(), std::vector<std::string>{"slow"});
    releaseCalls();
    const Json reply = readMessage();
    EXPECT_EQ(reply.at("id"), 1);
    EXPECT_EQ(reply.at("result").at("content")[0].at("text"), "done slow");
}

TEST_F(JsonRpcServerThreads, ToolCallsRunOneAtATimeInArrivalOrder) {
    send(callOf(1, "first"));
    send(callOf(2, "second"));
    ASSERT_TRUE(waitForStarted(1));
    send(request(3, "ping"));
    // The ping was sent last, so its answer shows that the reader is already past both tool calls
    // when the record is checked.
    EXPECT_EQ(readMessage().at("id"), 3);
    EXPECT_EQ(startedCalls(), std::vector<std::string>{"first"}); // the second waits its turn
    releaseCalls();
    EXPECT_EQ(readMessage().at("id"), 1);
    EXPECT_EQ(readMessage().at("id"), 2);
    EXPECT_EQ(startedCalls(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(JsonRpcServerThreads, EndOfInputWaitsForTheRunningCall) {
    send(callOf(7, "slow"));
    ASSERT_TRUE(waitForStarted(1));
    closeInput();
    // A timeout is the wanted outcome: serve() must not return while the call is held, even though
    // its input has ended.
    EXPECT_EQ(serving.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    releaseCalls();
    serving.wait();
    // The reply stays readable in the pipe after serve() has returned.
    EXPECT_EQ(readMessage().at("id"), 7);
}

TEST(JsonRpcServerProtocol, ALastMessageWithoutItsLineEndIsAnsweredAtEndOfInput) {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string message = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    ASSERT_EQ(::write(in[1], message.data(), message.size()), static_cast<ssize_t>(message.size()));
    ::close(in[1]);
    JsonRpcServer server([](const std::string&, const ToolArguments&) { return ToolResult{}; }, in[0], out[1]);
    server.serve();
    ::close(out[1]);
    char reply[256] = {};
    const ssize_t n = ::read(out[0], reply, sizeof reply - 1);
    // Compared as bytes, so the key order counts as well, and the reply has its line end although
    // the message had none.
    EXPECT_EQ(std::string(reply, n > 0 ? static_cast<std::size_t>(n) : 0), R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                                                           "\n");
    ::close(in[0]);
    ::close(out[0]);
}

} // namespace
