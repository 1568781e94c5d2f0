#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/json.h"
#include "engine/support/unique_fd.h"
#include "mcp/tool_arguments.h"
#include "mcp/tool_result.h"

namespace quorvane::mcp {

inline constexpr const char* kServerName = "quorvane";
inline constexpr const char* kServerVersion = "0.1.1";
// Newest first; a client asking for any other version is offered the first.
inline constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The JSON-RPC error codes the server answers with.
enum class RpcErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
};

// A request line longer than this is answered with invalidRequest and skipped unread.
inline constexpr std::size_t kMaximumLineBytes = 4 * 1024 * 1024;
// Arrays and objects nested deeper than this are refused before the line is parsed.
inline constexpr int kMaximumNesting = 64;

// Runs one tools/call: the tool's name and its arguments (absent or an object).
using ToolCallHandler = std::function<ToolResult(const std::string& name, const ToolArguments& arguments)>;

// The Model Context Protocol over a pair of file descriptors: one compact JSON-RPC message per line
// each way. The reading thread answers initialize, ping and tools/list itself, so they stay quick
// while a tool call runs; tool calls run one at a time, in arrival order, on a thread of their own.
// Every line written goes out whole under one lock. Requests are answered before the handshake too.
// Input is bounded: a line above kMaximumLineBytes is never held whole, nesting above
// kMaximumNesting is refused before parsing, and running out of memory while handling a request
// answers it with internalError instead of ending the server.
class JsonRpcServer {
public:
    JsonRpcServer(ToolCallHandler handler, int inputFd, int outputFd);
    ~JsonRpcServer();
    JsonRpcServer(const JsonRpcServer&) = delete;
    JsonRpcServer& operator=(const JsonRpcServer&) = delete;

    // Serves until the input ends or a write fails, then waits for the tool call in hand (and, while
    // the output still works, for those queued behind it) and returns.
    void serve();

private:
    class ToolCallQueue;

    void handleLine(std::string_view line);
    void handleMessage(Json& message);
    // False once a write has failed; nothing is written after that.
    bool writeMessage(const Json& message);
    void writeError(const Json& id, RpcErrorCode code, const char* text);
    // The internalError answer to a request that ran out of memory; never throws.
    void writeInternalError(const Json* id) noexcept;

    ToolCallHandler m_handler;
    int m_inputFd;
    int m_outputFd;
    UniqueFd m_wakeRead; // a failed write wakes the reader through this pipe
    UniqueFd m_wakeWrite;
    std::mutex m_outputMutex;
    std::atomic<bool> m_outputFailed{false};
    ToolCallQueue* m_calls = nullptr; // lives for one serve()
};

// True when the JSON text opens more than `limit` arrays and objects inside one another (brackets
// inside strings do not count). Reads the text once, with no recursion.
bool nestsDeeperThan(std::string_view text, int limit);

// The protocol version an initialize request gets: the one it asks for when supported, else the newest.
std::string negotiatedProtocolVersion(const Json& params);

} // namespace quorvane::mcp
