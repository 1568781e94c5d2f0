/*
 * Checks downloads that stream a response body into a descriptor the caller owns, using a server
 * on the loopback interface. Each test gives the server a handler that picks the reply, opens a
 * target file, runs the download, and compares the outcome with what was asked for. Where file
 * content matters, it is read back by path, so the reported byte count and the bytes on disk are
 * checked separately.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "engine/net/http_client.h"
#include "support/loopback_http_server.h"
#include "support/temp_tree.h"

using namespace quorvane;
using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

namespace {

struct DownloadTarget {
    quorvane::test::TempTree tree;
    std::string path = tree.path("download.bin");
    // Members are initialised in declaration order, so tree and path must stay above fd. The
    // destructor body closes fd before the tree member is destroyed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ~DownloadTarget() { ::close(fd); }

    // Reads through a separate open of the path, so the write position of fd plays no part and the
    // file can be checked while fd is still open.
    std::string content() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST(HttpDownload, StreamsTheBodyIntoTheFile) {
    // Declared before the server because the handler captures it by reference and must not outlive
    // it.
    const std::string body(300 * 1024, 'z');
    LoopbackHttpServer server(
        [&](const LoopbackRequest&) { return LoopbackReply{.body = body, .contentType = "application/zip"}; });
    DownloadTarget target;
    const HttpDownloadResult result =
        CurlHttpClient().download({.url = server.baseURL() + "/Quorvane-2.0.zip"}, target.fd);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.bytesWritten, static_cast<std::int64_t>(body.size()));
    EXPECT_FALSE(result.cutShort);
    EXPECT_EQ(target.content(), body);
}

TEST(HttpDownload, AnotherStatusWritesNothing) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return LoopbackReply{.status = 404, .body = "not here", .contentType = "text/plain"};
    });
    DownloadTarget target;
    const HttpDownloadResult result = CurlHttpClient().download({.url = server.baseURL() + "/x.zip"}, target.fd);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.bytesWritten, 0);
    // The file was truncated on opening, so an empty result shows that the 8 bytes of the error
    // body never reached it.
    EXPECT_EQ(target.content(), "");
}

TEST(HttpDownload, ALongerBodyIsCutOneBytePastTheLimit) {
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.path == "/endless") return LoopbackReply{.mode = LoopbackReply::Mode::endlessBody};
        return LoopbackReply{.body = std::string(2000, 'a')};
    });
    // One body ends by itself at 2000 bytes and the other never does; both must stop at exactly
    // 1001, with cutShort set although the status is still 200.
    for (const char* path : {"/long", "/endless"}) {
        SCOPED_TRACE(path);
        DownloadTarget target;
        const HttpDownloadResult result =
            CurlHttpClient().download({.url = server.baseURL() + path, .maximumBytes = 1001}, target.fd);
        EXPECT_TRUE(result.cutShort);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.bytesWritten, 1001);
        EXPECT_EQ(target.content().size(), 1001u);
    }
}

TEST(HttpDownload, RedirectsOnlyWhenAskedAndNeverToPlainHttp) {
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.path == "/moved") {
            // The location is only a path, so it resolves against the server's own address and
            // keeps its scheme.
            return LoopbackReply{.status = 302, .headers = {{"Location", "/final.zip"}}, .body = "moved"};
        }
        return LoopbackReply{.body = "archive"};
    });
    DownloadTarget target;
    // Not asked: the 3xx is the answer.
    EXPECT_EQ(CurlHttpClient().download({.url = server.baseURL() + "/moved"}, target.fd).status, 302);
    EXPECT_EQ(target.content(), "");
    // Asked: a redirect to http is refused as a failed transfer, and the target is never requested.
    EXPECT_THROW(
        (void)CurlHttpClient().download({.url = server.baseURL() + "/moved", .followRedirects = true}, target.fd),
        HttpError);
    // The server's list covers both downloads, so following the redirect in either one would show
    // up here as "/final.zip".
    for (const LoopbackRequest& request : server.requests()) EXPECT_EQ(request.path, "/moved");
    EXPECT_EQ(target.content(), "");
}

TEST(HttpDownload, AStalledTransferIsAborted) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackReply{.mode = LoopbackReply::Mode::neverAnswer}; });
    DownloadTarget target;
    EXPECT_THROW((void)CurlHttpClient().download(
                     {.url = server.baseURL() + "/slow.zip", .stallTime = std::chrono::seconds(1)}, target.fd),
                 HttpError);
}
