#include "mcp/json_rpc_server.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "engine/support/error.h"
#include "mcp/tool_catalog.h"

namespace quorvane::mcp {

namespace {

Json errorResponse(const Json& id, RpcErrorCode code, const char* text) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", static_cast<int>(code)}, {"message", text}}}};
}

Json resultResponse(const Json& id, Json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json initializeResult(const Json& params) {
    return {{"protocolVersion", negotiatedProtocolVersion(params)},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}};
}

// MCP request identifiers are strings or numbers; null is not one.
bool isValidID(const Json& id) { return id.is_string() || id.is_number(); }

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string negotiatedProtocolVersion(const Json& params) {
    if (params.is_object()) {
        const auto requested = params.find("protocolVersion");
        if (requested != params.end() && requested->is_string()) {
            const auto& text = requested->get_ref<const std::string&>();
            for (const char* version : kProtocolVersions) {
                if (text == version) {
                    return text;
                }
            }
        }
    }
    return kProtocolVersions[0];
}

// The tool calls waiting for the one tool thread, in arrival order.
class JsonRpcServer::ToolCallQueue {
public:
    struct Call {
        Json id;
        std::string name;
        ToolArguments arguments;
    };

    explicit ToolCallQueue(JsonRpcServer& server) : m_server(server), m_thread([this] { loop(); }) {}

    // Runs what is queued (skipping the rest once the output is gone), then stops.
    ~ToolCallQueue() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void push(Call call) {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_wake.notify_one();
    }

private:
    void loop() {
        for (;;) {
            Call call;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_closing || !m_calls.empty(); });
                if (m_calls.empty()) {
                    return;
                }
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            if (m_server.m_outputFailed.load()) {
                continue;
            }
            try {
                ToolResult result;
                try {
                    result = m_server.m_handler(call.name, call.arguments);
                } catch (const Error& error) {
                    result = ToolResult{{ToolTextContent{error.description()}}, std::nullopt, true};
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& error) {
                    result = ToolResult{{ToolTextContent{error.what()}}, std::nullopt, true};
                }
                m_server.writeMessage(resultResponse(call.id, toolResultJson(result)));
            } catch (const std::bad_alloc&) {
                call.arguments.reset();
                m_server.writeInternalError(&call.id);
            }
        }
    }

    JsonRpcServer& m_server;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Call> m_calls;
    bool m_closing = false;
    std::thread m_thread; // last: starts once the queue exists
};

JsonRpcServer::JsonRpcServer(ToolCallHandler handler, int inputFd, int outputFd)
    : m_handler(std::move(handler)), m_inputFd(inputFd), m_outputFd(outputFd) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead.reset(wake[0]);
        m_wakeWrite.reset(wake[1]);
    }
}

JsonRpcServer::~JsonRpcServer() = default;

void JsonRpcServer::serve() {
    ToolCallQueue calls(*this);
    m_calls = &calls;
    std::string line;      // the start of the line being read, never above kMaximumLineBytes
    bool skipping = false; // inside a line that was too long: dropped up to its end
    char chunk[65536];
    bool inputOpen = true;
    const auto refuseLongLine = [&] {
        line.clear();
        line.shrink_to_fit();
        try {
            writeError(nullptr, RpcErrorCode::invalidRequest, "Invalid Request");
        } catch (const std::bad_alloc&) {
            // Nothing can be answered without memory; the line is skipped all the same.
        }
    };
    while (inputOpen && !m_outputFailed.load()) {
        pollfd fds[2] = {{m_inputFd, POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
        const int ready = ::poll(fds, m_wakeRead ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            break; // a write failed: the client is gone
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const ssize_t count = ::read(m_inputFd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        if (count == 0) {
            inputOpen = false;
            break;
        }
        std::string_view data(chunk, static_cast<std::size_t>(count));
        while (!data.empty() && !m_outputFailed.load()) {
            const std::size_t end = data.find('\n');
            if (skipping) {
                if (end == std::string_view::npos) {
                    break;
                }
                skipping = false;
                data.remove_prefix(end + 1);
                continue;
            }
            const std::size_t piece = end == std::string_view::npos ? data.size() : end;
            if (piece > kMaximumLineBytes - line.size()) {
                refuseLongLine();
                skipping = end == std::string_view::npos;
                data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
                continue;
            }
            try {
                line.append(data.substr(0, piece));
            } catch (const std::bad_alloc&) {
                line.clear();
                line.shrink_to_fit();
                skipping = end == std::string_view::npos;
                data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
                writeInternalError(nullptr);
                continue;
            }
            if (end == std::string_view::npos) {
                break;
            }
            try {
                handleLine(line);
            } catch (const std::bad_alloc&) {
                writeInternalError(nullptr);
            }
            line.clear();
            data.remove_prefix(end + 1);
        }
    }
    // A last message without its line end still counts when the input ends.
    if (!inputOpen && !skipping && !line.empty() && !m_outputFailed.load()) {
        try {
            handleLine(line);
        } catch (const std::bad_alloc&) {
            writeInternalError(nullptr);
        }
    }
    // `calls` finishes the call in hand (and those queued) before it goes.
    m_calls = nullptr;
}

void JsonRpcServer::handleLine(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return;
    }
    // Copies, comparisons and the destructor of a parsed value recurse over its depth: a deep
    // enough line would overflow the stack, so it is refused before it becomes a value.
    if (nestsDeeperThan(line, kMaximumNesting)) {
        writeError(nullptr, RpcErrorCode::parseError, "Parse error");
        return;
    }
    Json message;
    try {
        message = Json::parse(line.begin(), line.end());
    } catch (const Json::exception&) {
        writeError(nullptr, RpcErrorCode::parseError, "Parse error");
        return;
    } catch (const std::bad_alloc&) {
        message = Json();
        writeInternalError(nullptr);
        return;
    }
    try {
        handleMessage(message);
    } catch (const std::bad_alloc&) {
        const auto id = message.is_object() ? message.find("id") : message.end();
        const bool answerable = id != message.end() && isValidID(*id) && message.contains("method");
        writeInternalError(answerable ? &*id : nullptr);
    }
}

void JsonRpcServer::handleMessage(Json& message) {
    if (!message.is_object()) {
        writeError(nullptr, RpcErrorCode::invalidRequest, "Invalid Request"); // batches included
        return;
    }
    const auto method = message.find("method");
    const auto id = message.find("id");
    if (method == message.end()) {
        // A response to a request of ours; the server sends none, so there is nothing to match.
        if (message.contains("result") || message.contains("error")) {
            return;
        }
        writeError(id != message.end() && isValidID(*id) ? *id : Json(nullptr), RpcErrorCode::invalidRequest,
                   "Invalid Request");
        return;
    }
    if (id == message.end()) {
        return; // a notification: never answered, whatever it says
    }
    const auto version = message.find("jsonrpc");
    if (!isValidID(*id) || !method->is_string() || version == message.end() || *version != "2.0") {
        writeError(isValidID(*id) ? *id : Json(nullptr), RpcErrorCode::invalidRequest, "Invalid Request");
        return;
    }
    const auto& name = method->get_ref<const std::string&>();
    static const Json noParams = Json::object();
    const auto paramsAt = message.find("params");
    const Json& params = paramsAt == message.end() ? noParams : *paramsAt;
    if (name == "initialize") {
        writeMessage(resultResponse(*id, initializeResult(params)));
    } else if (name == "ping") {
        writeMessage(resultResponse(*id, Json::object()));
    } else if (name == "tools/list") {
        writeMessage(resultResponse(*id, {{"tools", tools()}})); // all at once: any cursor is ignored
    } else if (name == "tools/call") {
        const auto toolName = params.is_object() ? params.find("name") : params.end();
        const auto arguments = params.is_object() ? params.find("arguments") : params.end();
        if (!params.is_object() || toolName == params.end() || !toolName->is_string() ||
            (arguments != params.end() && !arguments->is_object())) {
            writeError(*id, RpcErrorCode::invalidParams, "Invalid params");
            return;
        }
        // The arguments move to the tool thread; the message is done with them.
        m_calls->push(
            {*id, toolName->get<std::string>(),
             arguments == params.end() ? ToolArguments() : ToolArguments(std::move(paramsAt->at("arguments")))});
    } else {
        writeError(*id, RpcErrorCode::methodNotFound, "Method not found");
    }
}

bool JsonRpcServer::writeMessage(const Json& message) {
    std::string line = dumpCompact(message);
    line.push_back('\n');
    std::lock_guard lock(m_outputMutex);
    if (m_outputFailed.load()) {
        return false;
    }
    if (!writeAll(m_outputFd, line.data(), line.size())) {
        m_outputFailed.store(true);
        if (m_wakeWrite) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite.get(), &byte, 1);
        }
        return false;
    }
    return true;
}

void JsonRpcServer::writeError(const Json& id, RpcErrorCode code, const char* text) {
    writeMessage(errorResponse(id, code, text));
}

void JsonRpcServer::writeInternalError(const Json* id) noexcept {
    try {
        writeMessage(errorResponse(id ? *id : Json(nullptr), RpcErrorCode::internalError, "Internal error"));
    } catch (const std::bad_alloc&) {
        // Not even the answer fits: the request stays unanswered, the server carries on.
    } catch (const std::exception&) {
    }
}

bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace quorvane::mcp
