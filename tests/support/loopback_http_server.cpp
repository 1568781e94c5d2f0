/*
 * Runs an httplib server on a thread of its own, records what arrives and lets a test's handler
 * choose how each request ends. The constructor binds the port, starts the listener and returns
 * once it is running; each routed request then goes through State::serve, which logs it before
 * asking the handler. One mutex guards the log and the stop flag, shared by httplib's workers and
 * the test's thread. The destructor raises the flag first, so held or endless replies can finish
 * before the listener is joined.
 */
#include "support/loopback_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvane::test {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal reads b as far as a is long. The casts keep
    // bytes above 127 from reaching tolower as negative values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::string> LoopbackRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

struct LoopbackHttpServer::State {
    httplib::Server server;
    Handler handler;
    int port = 0;
    std::thread listener;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::vector<LoopbackRequest> requests;

    void serve(const httplib::Request& in, httplib::Response& out) {
        LoopbackRequest request{in.method, in.path, {}, in.body};
        for (const auto& [key, value] : in.headers) {
            request.headers.emplace_back(key, value);
        }
        {
            const std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        // Called with the mutex released, so the handler may be slow or call requests() without a
        // deadlock; it can run on several workers at once.
        const LoopbackReply reply = handler(request);
        switch (reply.mode) {
        case LoopbackReply::Mode::respond:
            out.status = reply.status;
            for (const auto& [key, value] : reply.headers) {
                out.set_header(key, value);
            }
            out.set_content(reply.body, reply.contentType);
            break;
        case LoopbackReply::Mode::neverAnswer: {
            std::unique_lock lock(mutex);
            // The predicate lets a stop that came before this wait count, and ignores spurious
            // wakeups.
            stopping.wait(lock, [this] { return stopped; });
            break;
        }
        case LoopbackReply::Mode::endlessBody:
            out.status = 200;
            // httplib calls this provider after serve has returned, so it captures the State and
            // nothing from the local reply. Returning false ends the transfer.
            out.set_chunked_content_provider(reply.contentType, [this](std::size_t, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, ' ');
                {
                    const std::lock_guard lock(mutex);
                    if (stopped) {
                        return false;
                    }
                }
                return sink.write(chunk.data(), chunk.size());
            });
            break;
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.handler = std::move(handler);
    auto route = [&state](const httplib::Request& in, httplib::Response& out) { state.serve(in, out); };
    state.server.Get(".*", route);
    state.server.Post(".*", route);
    state.server.Put(".*", route);
    state.server.Delete(".*", route);
    state.port = state.server.bind_to_any_port("127.0.0.1");
    // Throwing before the thread starts leaves no joinable std::thread to destroy.
    if (state.port <= 0) {
        throw std::runtime_error("the loopback server could not bind a port");
    }
    state.listener = std::thread([&state] { state.server.listen_after_bind(); });
    // stop() only ends a listen loop that is already running.
    while (!state.server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        const std::lock_guard lock(m_state->mutex);
        // Set under the mutex so that a worker between checking the flag and going to sleep cannot
        // miss the notification.
        m_state->stopped = true;
    }
    m_state->stopping.notify_all();
    m_state->server.stop();
    m_state->listener.join();
}

int LoopbackHttpServer::port() const { return m_state->port; }

std::string LoopbackHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_state->port); }

std::vector<LoopbackRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

} // namespace quorvane::test
