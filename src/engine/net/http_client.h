#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/support/error.h"

namespace quorvane {

// Header fields in the order they were given or received; names keep their letter case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    // Whole bodies are held in memory, so a larger answer is refused rather than read.
    static constexpr std::size_t defaultMaximumResponseBytes = 16 * 1024 * 1024;

    std::string method = "GET";
    std::string url{};
    HttpHeaders headers{};
    std::string body{};
    std::chrono::milliseconds timeout{60'000};
    std::size_t maximumResponseBytes = defaultMaximumResponseBytes;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers{};
    std::string body{};

    // The first field of that name, compared without regard to ASCII letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// The transfer did not yield a whole response: no connection, a time-out, a TLS failure, or a
// body above the request's limit. The description names the cause in German; libcurl's own text
// stays in libraryDetail() for the log.
class HttpError : public Error {
public:
    enum class Kind { transport, responseTooLarge };
    enum class Cause {
        unresolvedHost,
        unresolvedProxy,
        cannotConnect,
        timedOut,
        secureConnection,
        connectionLost,
        invalidAddress,
        invalidRequest,
        responseTooLarge,
        writeFailed,
        other,
    };

    // A failure described by the caller as given (fakes and tests).
    HttpError(Kind kind, std::string description)
        : Error(std::move(description)), m_kind(kind), m_cause(Cause::other) {}
    // A failure described by its cause; `libraryDetail` holds the transport's own words.
    HttpError(Kind kind, Cause cause, std::string libraryDetail)
        : Error(causeText(cause), std::move(libraryDetail)), m_kind(kind), m_cause(cause) {}

    Kind kind() const noexcept { return m_kind; }
    Cause cause() const noexcept { return m_cause; }

    // The German sentence for a cause.
    static std::string causeText(Cause cause);

private:
    Kind m_kind;
    Cause m_cause;
};

// A download streamed into a file, for bodies too large to hold in memory (release archives).
struct HttpDownloadRequest {
    static constexpr std::int64_t defaultMaximumBytes = std::int64_t{2} * 1024 * 1024 * 1024;

    std::string url{};
    // Follow up to five redirects, each only to https; otherwise a 3xx comes back as the status.
    bool followRedirects = false;
    // The body is cut after this many bytes (the caller asks for one more than it expects, so a
    // longer body shows as too long without being read to its end).
    std::int64_t maximumBytes = defaultMaximumBytes;
    // A transfer slower than this for `stallTime` is aborted; there is no limit on the total time.
    long minimumBytesPerSecond = 1024;
    std::chrono::seconds stallTime{60};
};

struct HttpDownloadResult {
    // The final answer's status; a body is written only for status 200.
    int status = 0;
    std::int64_t bytesWritten = 0;
    // The body went on past maximumBytes and was cut there.
    bool cutShort = false;
};

// The engine's one way to the network. Redirects are never followed: a 3xx comes back as the
// response, so a request's credentials never reach another host. Implementations are safe to use
// from several threads at once.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Any status is a response; only a failed transfer throws HttpError.
    virtual HttpResponse send(const HttpRequest& request) const = 0;
    // Streams a GET's body into `fd` from its current position. A failed transfer or a failed
    // write throws HttpError; another status than 200 returns at once with nothing written. The
    // default refuses: only a client that can stream implements it.
    virtual HttpDownloadResult download(const HttpDownloadRequest& request, int fd) const;
};

// libcurl with TLS verification, http and https only, no signals, and one easy handle per call.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    // Addresses for host names, as libcurl's "HOST:PORT:ADDRESS" entries, given to every transfer
    // before its own: a test makes a name resolve elsewhere with them. "localhost" stays pinned to
    // the loopback addresses whatever they say.
    explicit CurlHttpClient(std::vector<std::string> presetAddresses);
    HttpResponse send(const HttpRequest& request) const override;
    HttpDownloadResult download(const HttpDownloadRequest& request, int fd) const override;

private:
    std::vector<std::string> m_presetAddresses{};
};

} // namespace quorvane
