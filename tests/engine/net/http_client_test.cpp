/*
 * Runs the libcurl client against small HTTP servers on this machine and checks the URL helpers
 * against tables. Each server answers through a callback and keeps the requests it received, so a
 * test can compare what the client returned with what arrived, or show that nothing did. Failures
 * come as HttpError, whose kind failureOf hands back. The proxy tests set the environment before
 * they create the client and use a second server as the proxy, which must stay without requests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "engine/net/http_client.h"
#include "engine/net/url.h"
#include "engine/support/unique_fd.h"
#include "support/loopback_http_server.h"
#include "support/proxy_environment.h"
#include "support/temp_tree.h"

using namespace quorvane;
using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;
using quorvane::test::ProxyEnvironment;

namespace {

// Sends the request and returns the kind of the HttpError it ends in, checking on the way that the
// error has a text to show. Exceptions of other types pass through to the test.
HttpError::Kind failureOf(const HttpClient& client, const HttpRequest& request) {
    try {
        (void)client.send(request);
    } catch (const HttpError& error) {
        EXPECT_FALSE(error.description().empty());
        return error.kind();
    }
    // Marks the test as failed without stopping it. The kind returned next merely completes the
    // function: a caller that expects transport still fails through this line.
    ADD_FAILURE() << "the request to " << request.url << " did not fail";
    return HttpError::Kind::transport;
}

} // namespace

TEST(HttpClient, PostCarriesMethodHeadersAndBodyAndReturnsTheWholeResponse) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return LoopbackReply{.status = 201, .headers = {{"X-Answer", "42"}}, .body = R"({"ok":true})"};
    });
    const CurlHttpClient client;
    const HttpResponse response = client.send(HttpRequest{
        .method = "POST",
        .url = server.baseURL() + "/api/chat",
        .headers = {{"Content-Type", "application/json"}, {"X-Key", "secret"}},
        .body = R"({"a":1})",
    });

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    // Asked for in lower case though sent as X-Answer: header names are matched without regard to
    // case.
    EXPECT_EQ(response.header("x-answer"), "42");
    // The handler sets no content type, so this one comes from the loopback server itself.
    EXPECT_EQ(response.header("content-type"), "application/json");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/chat");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[0].header("X-Key"), "secret");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST(HttpClient, ARedirectIsReturnedAndNeverFollowed) {
    LoopbackHttpServer elsewhere([](const LoopbackRequest&) { return LoopbackReply{.body = "{}"}; });
    // Takes elsewhere by reference for its address; declared first, elsewhere also outlives this
    // server.
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        return LoopbackReply{.status = 302, .headers = {{"Location", elsewhere.baseURL() + "/stolen"}}};
    });
    const CurlHttpClient client;
    const HttpResponse response = client.send(HttpRequest{.url = server.baseURL() + "/updates.json"});

    // The 302 is handed back as an ordinary response, not thrown. Had it been followed, the status
    // would be that of the other server, which would also have recorded a request.
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("Location"), elsewhere.baseURL() + "/stolen");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Each failure names its cause in German; libcurl's own text is kept apart, for the log.
TEST(HttpClient, TransportFailuresThrowWithTheirCause) {
    LoopbackHttpServer silent(
        [](const LoopbackRequest&) { return LoopbackReply{.mode = LoopbackReply::Mode::neverAnswer}; });
    int closedPort = 0;
    {
        // Takes a free port and gives it up at the end of the block, which leaves a number where
        // nobody listens. The request must therefore be sent after the block.
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        closedPort = gone.port();
    }
    const CurlHttpClient client;
    const struct {
        const char* what;
        HttpRequest request;
        // Left empty where only the kind is settled and the exact cause may be any.
        std::optional<HttpError::Cause> cause;
    } cases[] = {
        {"no answer within the time-out",
         HttpRequest{.url = silent.baseURL() + "/", .timeout = std::chrono::milliseconds(300)},
         HttpError::Cause::timedOut},
        {"nobody listening", HttpRequest{.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/"},
         HttpError::Cause::cannotConnect},
        {"a protocol other than http and https", HttpRequest{.url = "file:///etc/hostname"},
         HttpError::Cause::invalidAddress},
        {"no URL at all", HttpRequest{.url = "not a url"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each request is sent twice, here for its kind and below for its texts, so the time-out
        // case waits its 300 ms two times.
        EXPECT_EQ(failureOf(client, c.request), HttpError::Kind::transport);
        try {
            (void)client.send(c.request);
        } catch (const HttpError& error) {
            if (c.cause) {
                EXPECT_EQ(error.cause(), *c.cause);
            }
            EXPECT_EQ(error.description(), HttpError::causeText(error.cause()));
            // Ruled out first, because an empty detail would be found in any description and make
            // the next check fail.
            EXPECT_FALSE(error.libraryDetail().empty());
            EXPECT_EQ(error.description().find(error.libraryDetail()), std::string::npos);
        }
    }
}

TEST(HttpClient, ABodyAboveTheLimitIsRefusedWithoutReadingOn) {
    LoopbackHttpServer endless(
        [](const LoopbackRequest&) { return LoopbackReply{.mode = LoopbackReply::Mode::endlessBody}; });
    // With 2000 bytes the limit is tried on both sides: 1999 refuses the body, 2000 lets it
    // through, so the limit itself is still allowed.
    LoopbackHttpServer sized([](const LoopbackRequest&) { return LoopbackReply{.body = std::string(2000, 'x')}; });
    const CurlHttpClient client;

    // An endless body ends the transfer once the default 16 MiB are passed, long before the time-out.
    EXPECT_EQ(failureOf(client, HttpRequest{.url = endless.baseURL() + "/", .timeout = std::chrono::seconds(120)}),
              HttpError::Kind::responseTooLarge);
    // A declared length above the limit is refused; one at the limit is read.
    EXPECT_EQ(failureOf(client, HttpRequest{.url = sized.baseURL() + "/", .maximumResponseBytes = 1999}),
              HttpError::Kind::responseTooLarge);
    EXPECT_EQ(client.send(HttpRequest{.url = sized.baseURL() + "/", .maximumResponseBytes = 2000}).body.size(), 2000u);
}

TEST(HttpClient, CallsFromSeveralThreadsEachGetTheirOwnAnswer) {
    // Echoes the body, so an answer that reached the wrong thread would show the wrong number.
    LoopbackHttpServer server([](const LoopbackRequest& request) { return LoopbackReply{.body = request.body}; });
    const CurlHttpClient client;
    // Sized beforehand: each thread writes only its own element and the vector never grows, so no
    // lock is needed.
    std::vector<std::string> answers(8);
    {
        // Destroying the jthreads joins them, so the inner block must end before the answers are
        // read.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            // The index is copied; by reference, the threads would read a variable that the loop
            // goes on changing.
            threads.emplace_back([&, i] {
                for (int round = 0; round < 5; ++round) {
                    answers[i] = client
                                     .send(HttpRequest{.method = "POST",
                                                       .url = server.baseURL() + "/echo",
                                                       .body = "thread " + std::to_string(i)})
                                     .body;
                }
            });
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], "thread " + std::to_string(i));
    }
    // 8 threads with 5 rounds each. A later round overwrites the answer of the one before, so this
    // count is what shows that all of them arrived.
    EXPECT_EQ(server.requests().size(), 40u);
}

// The component goes to the end of the path and before a query, so "feed?channel=beta" becomes
// "feed/updates.json?channel=beta". The helper works on the text alone: an empty base or one
// without a host is extended, not refused.
TEST(Url, AppendingAPathComponentInsertsExactlyOneSlash) {
    const struct {
        const char* base;
        const char* component;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:11434", "api/chat", "http://127.0.0.1:11434/api/chat"},
        {"http://127.0.0.1:11434/", "api/chat", "http://127.0.0.1:11434/api/chat"},
        {"https://host/v1", "responses", "https://host/v1/responses"},
        {"https://host/v1/", "responses", "https://host/v1/responses"},
        {"https://host/feed?channel=beta", "updates.json", "https://host/feed/updates.json?channel=beta"},
        {"", "x", "/x"},
        {"http://", "responses", "http:///responses"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url::appendingPathComponent(c.base, c.component), c.expected) << c.base;
    }
}

TEST(Url, SchemeIsReadAsWrittenAndHostsAreCheckedForLoopback) {
    EXPECT_EQ(url::scheme("HTTP://h/"), "HTTP");
    EXPECT_EQ(url::scheme("https://h/"), "https");
    EXPECT_EQ(url::scheme("localhost:11434"), "localhost");
    EXPECT_EQ(url::scheme("/just/a/path"), std::nullopt);
    EXPECT_EQ(url::scheme(""), std::nullopt);
    // The brackets of an IPv6 address are dropped, which is the form isLoopbackHost expects; upper
    // and lower case stay as written.
    EXPECT_EQ(url::host("http://[::1]:8080/v1"), "::1");
    EXPECT_EQ(url::host("http://Example.test/v1"), "Example.test");

    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"::1", true},
        {"localhost", true},
        // Names a resolver would answer for, however much they look like this machine.
        {"LocalHost", false},
        {"localhost.", false},
        {"127.0.0.1.nip.io", false},
        {"localhost.example", false},
        {"127.0.0.1.", false},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::2", false},
        {"::ffff:127.0.0.1", false},
        {"example.test", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url::isLoopbackHost(c.host), c.loopback) << c.host;
    }
}

TEST(HttpClient, RequestsToThisMachineNeverGoThroughAProxy) {
    // Answers 502, so a request that took the proxy would show twice: in its status and in this
    // server's list.
    LoopbackHttpServer proxy([](const LoopbackRequest&) { return LoopbackReply{.status = 502}; });
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply{.body = "{}"}; });
    const ProxyEnvironment environment(proxy.baseURL());
    const CurlHttpClient client;
    const std::string port = std::to_string(server.port());
    for (const std::string& base : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
        SCOPED_TRACE(base);
        const HttpResponse response = client.send(HttpRequest{
            .method = "POST", .url = base + "/api/chat", .headers = {{"Authorization", "Bearer sk-x"}}, .body = "{}"});
        EXPECT_EQ(response.status, 200);
    }
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(proxy.requests().empty());
}

// "localhost" reaches the loopback addresses whatever a resolver says: the client's preset
// addresses send it to 127.0.0.2, where nothing listens, yet both kinds of transfer arrive. A name
// of the reserved ".test" domain, which no resolver knows, arrives through its preset alone: the
// presets are in force.
TEST(HttpClient, LocalhostIsPinnedToTheLoopbackAddressesWhateverTheResolverSays) {
    LoopbackHttpServer proxy([](const LoopbackRequest&) { return LoopbackReply{.status = 502}; });
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply{.body = "here"}; });
    // Created before no_proxy is changed below, so that the old value is there to be put back at
    // the end.
    const ProxyEnvironment environment(proxy.baseURL());
    ::setenv("no_proxy", "*", 1); // the decoy name goes straight too; put back with the rest
    const std::string port = std::to_string(server.port());
    // Each preset reads host:port:address and holds for that port only, hence the server must be
    // running before the client is made.
    const CurlHttpClient client({"localhost:" + port + ":127.0.0.2", "qv-decoy.test:" + port + ":127.0.0.1"});
    quorvane::test::TempTree tree;
    const std::string file = tree.path("download.bin");
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    for (const std::string host : {"localhost", "qv-decoy.test"}) {
        SCOPED_TRACE(host);
        const std::string base = "http://" + host + ":" + port;
        EXPECT_EQ(client.send(HttpRequest{.url = base + "/updates.json"}).body, "here");
        // Four bytes are the length of "here". Both rounds write to the same descriptor, yet each
        // result counts its own transfer only.
        EXPECT_EQ(client.download({.url = base + "/Quorvane-2.0.zip"}, fd.get()).bytesWritten, 4);
    }
    // Two hosts, each with one send and one download.
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(HttpClient, AHeaderWithAControlCharacterIsRefusedBeforeAnythingIsSent) {
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply{.body = "{}"}; });
    const CurlHttpClient client;
    // A line break in a value would end the header and start another one. The explicit length 7
    // keeps the zero byte and what follows it; built from the plain literal, the string would end
    // after "sk". The last three have names with a space, with a colon, and with nothing at all.
    const std::pair<std::string, std::string> headers[] = {
        {"Authorization", "Bearer sk\r\nX-Injected: 1"},
        {"Authorization", "Bearer sk\nX-Injected: 1"},
        {"x-api-key", std::string("sk\0tail", 7)},
        {"x-api-key", "sk\x7f"},
        {"X-Bad Name", "v"},
        {"X-Bad:Name", "v"},
        {"", "v"},
    };
    for (const auto& header : headers) {
        SCOPED_TRACE(header.first + ": " + header.second);
        EXPECT_EQ(failureOf(client, HttpRequest{.url = server.baseURL() + "/", .headers = {header}}),
                  HttpError::Kind::transport);
    }
    // The server saw none of them, so the refusal comes before sending and not from an answer.
    EXPECT_TRUE(server.requests().empty());
    // A tab inside a value is ordinary header text.
    EXPECT_EQ(client.send(HttpRequest{.url = server.baseURL() + "/", .headers = {{"X-Tab", "a\tb"}}}).status, 200);
}
