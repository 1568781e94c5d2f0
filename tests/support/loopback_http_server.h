#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::test {

// One request as the server received it.
struct LoopbackRequest {
    std::string method{};
    std::string path{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};

    // The first header of that name, compared without regard to letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// What the server does with a request.
struct LoopbackReply {
    enum class Mode {
        respond,     // send status, headers and body
        neverAnswer, // hold the connection open without a byte until the server stops
        endlessBody, // status 200 and a chunked body that never ends until the client leaves
    };

    Mode mode = Mode::respond;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::string contentType = "application/json";
};

// A real HTTP server on 127.0.0.1 at a free port, running on threads of its own from
// construction to destruction. Every request of any method and path goes to the handler.
class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;
    // Every request received so far, in arrival order.
    std::vector<LoopbackRequest> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state{};
};

} // namespace quorvane::test
