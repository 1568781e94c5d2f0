/*
 * Checks the way from an update feed to a decision: fetching updates.json over HTTP, decoding it
 * into an UpdateManifest, and comparing version strings. The decoding tests start from two literal
 * manifests, one with every key and one with just the required keys, and change single values. The
 * client tests run a real CurlHttpClient against a loopback server whose handler gives a fixed
 * reply, and read the failure through feedFailure. A wrong status is unexpectedResponse; a failed
 * transfer or an undecodable body is requestFailed.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "engine/net/http_client.h"
#include "engine/support/json.h"
#include "engine/update/update_feed_client.h"
#include "engine/update/update_manifest.h"
#include "engine/update/version_compare.h"
#include "support/loopback_http_server.h"

using namespace quorvane;
using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

namespace {

// The release date carries an offset of +01:00 and the second highlight has no symbol, so decoding
// has to convert the one and accept the other.
const std::string fullManifest = R"({
  "latest": {
    "version": "1.4.2",
    "released_at": "2025-03-01T10:20:30+01:00",
    "download_url": "https://updates.example.test/Quorvane-1.4.2.tar.gz",
    "release_notes_url": "https://updates.example.test/notes/1.4.2",
    "minimum_system_version": "12",
    "signature": "c2lnbmF0dXJl",
    "sha256": "ABCDEF0123",
    "size_bytes": 48123456,
    "highlights": [
      {"title": "Faster scans", "detail": "Read-ahead on every volume.", "symbol": "bolt"},
      {"title": "Folder diff", "detail": "Keep recommendations."}
    ]
  }
})";

// Holds exactly the three required keys. The failure tests build on it, so that the one value they
// change is the only possible cause.
const std::string minimalManifest =
    R"({"latest":{"version":"2.0","released_at":"2025-03-01T09:20:30Z","download_url":"https://h/a.tar.gz"}})";

// Returns the error so that a test can look into it. If the manifest is accepted, the test is
// already marked as failed and the returned value merely lets it run on; it must not be read as a
// result.
UpdateFeedError feedFailure(const UpdateFeedClient& feed) {
    try {
        (void)feed.latestRelease();
    } catch (const UpdateFeedError& error) {
        return error;
    }
    ADD_FAILURE() << "the manifest was accepted";
    return UpdateFeedError::unexpectedResponse();
}

LoopbackHttpServer::Handler answering(int status, std::string body) {
    // Status and body are captured by value, as the server calls the handler after this function
    // has returned.
    return [status, body](const LoopbackRequest&) { return LoopbackReply{.status = status, .body = body}; };
}

} // namespace

TEST(UpdateManifest, DecodesEveryKey) {
    const auto manifest = decodeJson<UpdateManifest>(parseJson(fullManifest));
    const auto& release = manifest.latest;
    EXPECT_EQ(release.version, "1.4.2");
    // The instant is kept, not the offset: 10:20:30 at +01:00 is 09:20:30 in UTC.
    EXPECT_EQ(iso8601String(release.releasedAt), "2025-03-01T09:20:30Z");
    EXPECT_EQ(release.downloadURL, "https://updates.example.test/Quorvane-1.4.2.tar.gz");
    EXPECT_EQ(release.releaseNotesURL, "https://updates.example.test/notes/1.4.2");
    EXPECT_EQ(release.minimumSystemVersion, "12");
    EXPECT_EQ(release.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(release.sha256, "ABCDEF0123");
    EXPECT_EQ(release.sizeBytes, 48123456);
    ASSERT_TRUE(release.highlights.has_value());
    ASSERT_EQ(release.highlights->size(), 2u);
    EXPECT_EQ((*release.highlights)[0],
              (UpdateManifest::Highlight{"Faster scans", "Read-ahead on every volume.", std::string("bolt")}));
    EXPECT_EQ((*release.highlights)[1].symbol, std::nullopt);
    // A highlight is identified by its title.
    EXPECT_EQ((*release.highlights)[1].id(), "Folder diff");
    EXPECT_TRUE(release.isAutoInstallable());
    // Written back with the same keys, absent fields left out.
    EXPECT_EQ(decodeJson<UpdateManifest>(manifest.toJson()).toJson(), manifest.toJson());
    const auto minimal = decodeJson<UpdateManifest>(parseJson(minimalManifest));
    // Three keys in, three keys out: absent optional fields are not written as null.
    EXPECT_EQ(minimal.toJson()["latest"].size(), 3u);
}

TEST(UpdateManifest, DecodesOnlyTheRequiredKeysAndIgnoresUnknownOnes) {
    Json json = parseJson(minimalManifest);
    json["channel"] = "beta";
    // This is the C++ field's name, not the key "download_url". With a number as its value,
    // decoding would fail if the key were read at all.
    json["latest"]["downloadURL"] = 5;
    const auto release = decodeJson<UpdateManifest>(json).latest;
    EXPECT_EQ(release.version, "2.0");
    EXPECT_EQ(release.highlights, std::nullopt);
    EXPECT_EQ(release.sizeBytes, std::nullopt);
    EXPECT_FALSE(release.isAutoInstallable());
}

// One bad value rejects the whole manifest. That includes optional keys: leaving out "size_bytes"
// is fine, but 1.5 in it is an error and is not treated as absent.
TEST(UpdateManifest, FailsAsAWholeOnAMissingOrMalformedValue) {
    const struct {
        const char* what;
        const char* key;
        Json value; // null: the key is removed
    } cases[] = {
        {"no release date", "released_at", nullptr},
        {"fractional seconds", "released_at", "2025-03-01T09:20:30.5Z"},
        {"no time zone", "released_at", "2025-03-01T09:20:30"},
        {"no version", "version", nullptr},
        {"a version that is a number", "version", 2},
        {"a download URL that is no URL", "download_url", "not a url"},
        // The archive and its notes come over TLS only.
        {"a file download URL", "download_url", "file:///tmp/Quorvane.tar.gz"},
        {"an smb download URL", "download_url", "smb://share/Quorvane.tar.gz"},
        {"a plain-http download URL", "download_url", "http://updates.example.test/a.tar.gz"},
        {"an upper-case scheme", "download_url", "HTTPS://updates.example.test/a.tar.gz"},
        {"an https URL without a host", "download_url", "https:///a.tar.gz"},
        {"file release notes", "release_notes_url", "file:///etc/passwd"},
        {"plain-http release notes", "release_notes_url", "http://updates.example.test/notes"},
        {"a size that is a fraction", "size_bytes", 1.5},
        {"a highlight without detail", "highlights", Json::array({Json{{"title", "t"}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, so that no change carries over to the next one.
        Json json = parseJson(minimalManifest);
        if (c.value.is_null()) {
            json["latest"].erase(c.key);
        } else {
            json["latest"][c.key] = c.value;
        }
        EXPECT_THROW((void)decodeJson<UpdateManifest>(json), JsonError);
    }
    // An object without "latest" has no release to decode.
    EXPECT_THROW((void)decodeJson<UpdateManifest>(Json::object()), JsonError);
}

// Only presence and emptiness count. A single space is enough for true, so this answer says
// nothing about whether the signature or digest is valid; the archive verifier decides that.
TEST(UpdateManifest, AutoInstallableNeedsANonEmptySignatureAndDigest) {
    const struct {
        std::optional<std::string> signature;
        std::optional<std::string> sha256;
        bool installable;
    } cases[] = {
        {"sig", "abc", true},         {" ", " ", true},
        {"", "abc", false},           {"sig", "", false},
        {std::nullopt, "abc", false}, {"sig", std::nullopt, false},
    };
    for (const auto& c : cases) {
        UpdateManifest::Release release;
        release.signature = c.signature;
        release.sha256 = c.sha256;
        EXPECT_EQ(release.isAutoInstallable(), c.installable);
    }
}

// The first and third entries are equal and collapse into one. The second differs only in its
// symbol and must stay separate, which leaves two.
TEST(UpdateManifest, HighlightsAreHashableByAllFields) {
    const std::unordered_set<UpdateManifest::Highlight> set{
        {"t", "d", std::nullopt}, {"t", "d", std::string("s")}, {"t", "d", std::nullopt}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(UpdateFeedClient, FetchesUpdatesJsonUnderTheBase) {
    LoopbackHttpServer server(answering(200, fullManifest));
    const CurlHttpClient client;
    // A trailing slash on the base must not change the request: both forms ask for
    // "/feed/updates.json", without a doubled slash.
    for (const std::string& base : {server.baseURL() + "/feed", server.baseURL() + "/feed/"}) {
        const UpdateFeedClient feed(base, client);
        EXPECT_EQ(feed.latestRelease().latest.version, "1.4.2");
    }
    const auto requests = server.requests();
    // Stops the test unless each base caused exactly one request, so a silent retry would show up
    // here.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/feed/updates.json");
        EXPECT_TRUE(request.body.empty());
    }
}

// The status is judged before the body: 404 and 302 come with a valid manifest and still fail.
// Only a 200 gets as far as decoding, where a bad body gives requestFailed.
TEST(UpdateFeedClient, AnythingButA200WithAManifestFails) {
    const struct {
        const char* what;
        int status;
        std::string body;
        UpdateFeedError::Kind kind;
    } cases[] = {
        {"not found", 404, fullManifest, UpdateFeedError::Kind::unexpectedResponse},
        {"no content", 204, "", UpdateFeedError::Kind::unexpectedResponse},
        {"not modified", 304, "", UpdateFeedError::Kind::unexpectedResponse},
        {"a redirect", 302, fullManifest, UpdateFeedError::Kind::unexpectedResponse},
        {"no JSON", 200, "<html></html>", UpdateFeedError::Kind::requestFailed},
        {"fractional date", 200,
         R"({"latest":{"version":"2","released_at":"2025-03-01T09:20:30.25Z","download_url":"https://h/a"}})",
         UpdateFeedError::Kind::requestFailed},
    };
    const CurlHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(answering(c.status, c.body));
        const UpdateFeedError error = feedFailure(UpdateFeedClient(server.baseURL(), client));
        EXPECT_EQ(error.kind(), c.kind);
        // Only this kind is expected to carry a text of its own, and the description shown to the
        // user has to contain it.
        if (c.kind == UpdateFeedError::Kind::requestFailed) {
            EXPECT_FALSE(error.message().empty());
            EXPECT_NE(error.description().find(error.message()), std::string::npos);
        }
    }
}

// The server controls these texts, so an error must not carry megabytes of them into a message.
// Each case brings the 4 MiB filler in by another way: the raw body, a refused URL and a refused
// date.
TEST(UpdateFeedClient, ServerTextInAnErrorIsCutTo200Characters) {
    const std::string huge(4 * 1024 * 1024, 'u');
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a body that is no JSON", "nonsense" + huge},
        {"a long bad URL",
         R"({"latest":{"version":"2","released_at":"2025-03-01T09:20:30Z","download_url":"file:///)" + huge + R"("}})"},
        {"a long bad date",
         R"({"latest":{"version":"2","released_at":")" + huge + R"(","download_url":"https://h/a"}})"},
    };
    const CurlHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(answering(200, c.body));
        const UpdateFeedError error = feedFailure(UpdateFeedClient(server.baseURL(), client));
        EXPECT_EQ(error.kind(), UpdateFeedError::Kind::requestFailed);
        EXPECT_FALSE(error.message().empty());
        EXPECT_LE(error.message().size(), 200u);
        // The description adds its own wording around the message, hence the wider limit.
        EXPECT_LT(error.description().size(), 400u);
    }
    // The cut counts characters, not bytes. 199 letters and two umlauts are 201 characters in 203
    // bytes; what stays is 200 characters in 201 bytes. A cut at 200 bytes would split the first
    // umlaut and leave invalid UTF-8.
    EXPECT_EQ(UpdateFeedError::requestFailed(std::string(199, 'a') + "\u00e4\u00e4").message(),
              std::string(199, 'a') + "\u00e4");
}

TEST(UpdateFeedClient, ATransferFailureIsRequestFailedWithItsText) {
    int closedPort = 0;
    {
        // The server exists only to obtain a port number. Once the block ends it is gone, so the
        // request below finds nobody listening there.
        LoopbackHttpServer gone(answering(200, fullManifest));
        closedPort = gone.port();
    }
    const CurlHttpClient client;
    const UpdateFeedError error =
        feedFailure(UpdateFeedClient("http://127.0.0.1:" + std::to_string(closedPort), client));
    EXPECT_EQ(error.kind(), UpdateFeedError::Kind::requestFailed);
    EXPECT_FALSE(error.message().empty());
}

// The rows fix these rules: pieces compare as numbers, so 1.10 is above 1.9; missing pieces count
// as 0, so 1.2 and 1.2.0 are equal; and equal is not newer. Empty pieces are dropped rather than
// read as 0: "1..3" becomes 1, 3 and beats 1.2. A piece that is no whole number counts as 0, so
// "2.1-beta" is 2.0 and not newer than 2.0. A leading plus is accepted, and a number too large for
// 64 bits does not win.
TEST(VersionCompare, ComparesDottedNumbersPieceByPiece) {
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"2", "1.99", true},
        {"1.2.1", "1.2", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.0", "1", false},
        {"1", "1.0", false},
        {"1.a", "1.0", false},
        {"1.0", "1.a", false},
        {"2.0-beta", "2.0", false},
        {"2.1-beta", "2.0", false},
        {"1..2", "1.2", false},
        {"1.2", "1..2", false},
        {"1..3", "1.2", true},
        {"", "0", false},
        {"0", "", false},
        {"", "0.0.1", false},
        {"0.0.1", "", true},
        {"+3", "2", true},
        {"-1", "0", false},
        {"1. 2", "1.0", false},
        {"99999999999999999999", "1", false},
        {"1.2.3", "1.2.3", false},
        {".1.", "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionCompare::isNewer(c.candidate, c.current), c.newer)
            << '"' << c.candidate << "\" vs \"" << c.current << '"';
    }
}
