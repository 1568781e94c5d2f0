/*
 * Exercises the advisor client over real HTTP: a test starts a loopback server with a canned
 * reply, calls advise with a configuration, key and scan snapshot, then checks the returned advice
 * or the error as well as the requests the server logged. The request log matters as much as the
 * result, because several rules here are about what must not leave the process. Small helpers
 * build configurations and replies, catch the error kind and cut the JSON out of a sent message. A
 * server has to be listening before the call that uses its address, and its log is read after that
 * call has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai_test_snapshot.h"
#include "engine/ai/ai_advisor_client.h"
#include "engine/net/http_client.h"
#include "engine/support/json.h"
#include "support/loopback_http_server.h"
#include "support/proxy_environment.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The real client; remembers the time-out each request asked for and may shorten it.
class RecordingClient final : public HttpClient {
public:
    explicit RecordingClient(std::optional<std::chrono::milliseconds> shortenedTo = std::nullopt)
        : m_shortenedTo(shortenedTo) {}

    // Notes the time-out the advisor client asked for before any shortening, so lastTimeout
    // reports the client's own choice while the transfer may run with a smaller one. The request
    // arrives as a const reference, hence the copy before the time-out is replaced.
    HttpResponse send(const HttpRequest& request) const override {
        m_lastTimeout = request.timeout;
        HttpRequest sent = request;
        if (m_shortenedTo) {
            sent.timeout = *m_shortenedTo;
        }
        return m_real.send(sent);
    }
    std::optional<std::chrono::milliseconds> lastTimeout() const { return m_lastTimeout; }

private:
    CurlHttpClient m_real;
    std::optional<std::chrono::milliseconds> m_shortenedTo;
    // Mutable because send is const in the interface it overrides. Empty until the first send, and
    // overwritten by each later one.
    mutable std::optional<std::chrono::milliseconds> m_lastTimeout;
};

// The fixed model name and the limit of 640 reappear in the expected request bodies, where the
// limit is called num_predict, max_output_tokens or max_tokens depending on the provider. Changing
// either here means changing those bodies too.
AIProviderConfiguration configuration(AIProviderKind provider, std::string baseURL, bool pathHints = false) {
    return AIProviderConfiguration(provider, "model-x", std::move(baseURL), 640, pathHints);
}

// Captures status and body by value, since the server calls the handler long after this function's
// parameters are gone. The request is ignored, so any path and any number of requests get the same
// reply.
LoopbackHttpServer::Handler answering(int status, std::string body) {
    return [status, body](const LoopbackRequest&) { return LoopbackReply{.status = status, .body = body}; };
}

// Runs the call and returns the kind of the AIAdvisorError it throws. An unrelated exception type
// is not caught and ends the calling test as a failure. If nothing is thrown, ADD_FAILURE has
// already failed the test, so the transport value below merely satisfies the return type and
// cannot make a test pass.
AIAdvisorError::Kind failureKind(const std::function<void()>& call) {
    try {
        call();
    } catch (const AIAdvisorError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no AIAdvisorError";
    return AIAdvisorError::Kind::transport;
}

// Builds the expected user message from the same builder the client relies on, with path hints off
// as in the default configuration. The arguments have to match what the client passes, or the body
// comparison fails.
std::string contextText(const ScanSnapshot& snapshot) {
    return AIAdvisorContextBuilder::framedText(AIAdvisorContextBuilder::build(snapshot, false, 12));
}

// The context's JSON in a message the client sent: what follows the framing sentence and its blank line.
Json contextJsonIn(const std::string& message) {
    const std::string framing = AIAdvisorContextBuilder::dataFraming(false) + "\n\n";
    EXPECT_TRUE(message.starts_with(framing)) << message.substr(0, 200);
    // The min keeps substr in range: string_view::substr throws out_of_range when the start lies
    // beyond the end. A message shorter than the framing therefore still shows the failed
    // expectation above, and then parses an empty view.
    return parseJson(std::string_view(message).substr(std::min(framing.size(), message.size())));
}

// Shortest reply that the OpenAI and LM Studio paths both accept. Tests expecting a refusal serve
// it too, so a request that wrongly got through would come back as a success and be noticed.
const std::string anOpenAIAnswer = R"({"output_text":"Advice"})";

} // namespace

TEST(AIAdvisorClient, EachProviderGetsItsRequestAndItsAnswerIsRead) {
    const ScanSnapshot snapshot = advisorSnapshot();
    const std::string context = contextText(snapshot);
    const std::string instruction = AIAdvisorClient::systemInstruction();
    const Json responsesBody = {{"model", "model-x"},
                                {"instructions", instruction},
                                {"input", context},
                                {"max_output_tokens", 640},
                                {"store", false}};
    // OpenAI gets the LM Studio body plus the reasoning and text settings. Both are added to a
    // copy, so the LM Studio row still proves that they are absent there.
    Json openAIBody = responsesBody;
    openAIBody["reasoning"] = {{"effort", "low"}};
    openAIBody["text"] = {{"verbosity", "low"}};

    // Answers are shaped to test the reading rules. In the LM Studio row output_text is empty, so
    // the output list is used: the reasoning item has no content, the refusal is skipped, and the
    // two output_text parts join with a newline to "A\nB". In the OpenAI row a filled output_text
    // wins over the list. Ollama's text keeps its outer newlines.
    const struct {
        AIProviderKind provider;
        // Appended to the server's base URL. The rows cover an empty path, one without and one
        // with a trailing slash; "/v1/" must still give "/v1/responses" with a single slash.
        std::string basePath;
        std::optional<std::string> key;
        std::string path;
        // A nullopt value means the header must be absent. The Ollama row passes a key and still
        // expects neither key header.
        std::vector<std::pair<std::string, std::optional<std::string>>> headers;
        Json body;
        std::string answer;
        std::string text;
        // A count that is missing or not a number becomes nullopt without failing the answer:
        // Ollama's reply has no input count, and LM Studio's output count is the string "many".
        AIAdviceUsage usage;
    } table[] = {
        {AIProviderKind::ollama,
         "",
         "ignored-key",
         "/api/chat",
         {{"Authorization", std::nullopt}, {"x-api-key", std::nullopt}},
         {{"model", "model-x"},
          {"messages", {{{"role", "system"}, {"content", instruction}}, {{"role", "user"}, {"content", context}}}},
          {"stream", false},
          {"think", false},
          {"options", {{"num_predict", 640}}}},
         R"({"model":"other","message":{"content":"\nKeep it.\n"},"eval_count":5})",
         "\nKeep it.\n",
         {.inputTokens = std::nullopt, .outputTokens = 5}},
        {AIProviderKind::lmStudio,
         "/v1/",
         std::nullopt,
         "/v1/responses",
         {{"Authorization", std::nullopt}},
         responsesBody,
         R"({"output_text":"","output":[{"type":"reasoning"},{"content":[{"type":"output_text","text":"A"},)"
         R"({"type":"refusal","text":"no"}]},{"content":[{"type":"output_text","text":"B"}]}],)"
         R"("usage":{"input_tokens":7,"output_tokens":"many"}})",
         "A\nB",
         {.inputTokens = 7, .outputTokens = std::nullopt}},
        {AIProviderKind::openAI,
         "/v1",
         "sk-test",
         "/v1/responses",
         {{"Authorization", "Bearer sk-test"}},
         openAIBody,
         R"({"output_text":"Direct","output":[{"content":[{"type":"output_text","text":"ignored"}]}],)"
         R"("usage":{"input_tokens":3,"output_tokens":4}})",
         "Direct",
         {.inputTokens = 3, .outputTokens = 4}},
        {AIProviderKind::anthropic,
         "/v1",
         "ak-test",
         "/v1/messages",
         {{"x-api-key", "ak-test"}, {"anthropic-version", "2023-06-01"}, {"Authorization", std::nullopt}},
         {{"model", "model-x"},
          {"max_tokens", 640},
          {"system", instruction},
          {"messages", {{{"role", "user"}, {"content", context}}}}},
         R"({"content":[{"type":"tool_use","text":"no"},{"type":"text","text":"One"},{"type":"text","text":"Two"}],)"
         R"("usage":{"input_tokens":11,"output_tokens":12}})",
         "One\nTwo",
         {.inputTokens = 11, .outputTokens = 12}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(toWire(row.provider)));
        LoopbackHttpServer server(answering(200, row.answer));
        const RecordingClient client;
        const AIAdviceResult result = AIAdvisorClient::advise(
            configuration(row.provider, server.baseURL() + row.basePath), row.key, snapshot, client);

        EXPECT_EQ(result.provider, row.provider);
        EXPECT_EQ(result.model, "model-x");
        EXPECT_EQ(result.text, row.text);
        EXPECT_EQ(result.usage, row.usage);
        // The client has to ask for 90 seconds by itself; this RecordingClient was built without a
        // shorter value, so the same limit also applied to the transfer.
        EXPECT_EQ(client.lastTimeout(), std::chrono::milliseconds(90'000));

        const auto requests = server.requests();
        // ASSERT rather than EXPECT, because the lines below index the first request and would
        // read past an empty list.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, row.path);
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        for (const auto& [name, value] : row.headers) {
            EXPECT_EQ(requests[0].header(name), value) << name;
        }
        // Compares the parsed JSON first, so a wrong value fails here, while a difference in
        // spacing or key order alone fails only in the byte comparison that follows.
        EXPECT_EQ(parseJson(requests[0].body), row.body);
        // Compact, with keys in ascending order.
        EXPECT_EQ(requests[0].body, dumpCompact(row.body));
    }
}

TEST(AIAdvisorClient, ARejectionCarriesTheStatusAndTheProvidersMessage) {
    std::string longMessage;
    for (int i = 0; i < 600; ++i) {
        // Each round adds three bytes: one for the letter and two for the combining accent. The
        // message is 600 characters or 1800 bytes, and the expected cut is 500 characters, 1500
        // bytes. Counting code points instead would stop after 250 characters, 750 bytes.
        longMessage += "e\xCC\x81"; // one user-perceived character of two code points
    }
    const std::string none = "Der Provider hat keine Begründung mitgeschickt.";
    EXPECT_EQ(AIAdvisorClient::noDiagnosticMessage(), none);
    const struct {
        int status;
        std::string body;
        // The cases fix the order in which the text is looked up: error.message, then error itself
        // if it is a string, then the top-level message, and finally the fixed German sentence. A
        // candidate that is blank or not a string is passed over, so an error of " \n" yields "top
        // level", and a numeric message with nothing else yields the fixed sentence.
        std::string message;
    } cases[] = {
        {401, R"({"error":{"message":"bad key"},"message":"top level"})", "bad key"},
        {429, R"({"message":"slow down"})", "slow down"},
        // A local server's usual first-run answer: the words are the "error" text itself.
        {404, R"({"error":"model \"gemma3\" not found, try pulling it first"})",
         R"(model "gemma3" not found, try pulling it first)"},
        {500, R"({"error":"just text","message":"top level"})", "just text"},
        {500, R"({"error":{"type":"server_error"},"message":"top level"})", "top level"},
        {500, R"({"error":" \n","message":"top level"})", "top level"},
        {500, R"({"error":""})", none},
        {503, "", none},
        {502, "<html>gateway</html>", none},
        {502, R"("error")", none},
        {300, R"({"error":{"message":7}})", none},
        {500, R"({"error":["a"],"message":null})", none},
        {400, Json{{"error", {{"message", longMessage}}}}.dump(), longMessage.substr(0, 500 * 3)},
        {400, Json{{"error", longMessage}}.dump(), longMessage.substr(0, 500 * 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server(answering(c.status, c.body));
        const RecordingClient client;
        try {
            (void)AIAdvisorClient::advise(configuration(AIProviderKind::openAI, server.baseURL()), "key",
                                          advisorSnapshot(), client);
            ADD_FAILURE() << "accepted";
        } catch (const AIAdvisorError& error) {
            EXPECT_EQ(error.kind(), AIAdvisorError::Kind::rejected);
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.description(), "Der KI-Provider hat die Anfrage abgelehnt (HTTP " +
                                               std::to_string(c.status) + "): " + c.message);
        }
    }
}

TEST(AIAdvisorClient, SuccessIsExactlyTheTwoHundreds) {
    // The two ends of the accepted range. The step just above, 300, is among the rejection cases
    // of the previous test.
    for (const int status : {200, 299}) {
        LoopbackHttpServer server(answering(status, anOpenAIAnswer));
        EXPECT_EQ(AIAdvisorClient::advise(configuration(AIProviderKind::lmStudio, server.baseURL()), std::nullopt,
                                          advisorSnapshot(), CurlHttpClient())
                      .text,
                  "Advice")
            << status;
    }
}

TEST(AIAdvisorClient, AnAnswerWithoutUsableTextIsInvalid) {
    // The escapes sit in raw strings, so the JSON parser decodes them, not the C++ compiler. The
    // blank case thus contains a no-break space and a line separator, which shows that blank
    // covers more than ASCII whitespace. An empty output_text sends the reader on to the output
    // list, where a bare string has to end as invalidResponse too.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"blank text", R"({"output_text":" \n\t\u00a0\u2028 "})"},
        {"no text", R"({"usage":{"input_tokens":1}})"},
        {"text of the wrong type", R"({"output_text":5})"},
        {"output that is not a list of objects", R"({"output_text":"","output":["x"]})"},
        {"top level not an object", R"(["Advice"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(answering(200, c.body));
        EXPECT_EQ(failureKind([&] {
                      (void)AIAdvisorClient::advise(configuration(AIProviderKind::openAI, server.baseURL()), "key",
                                                    advisorSnapshot(), CurlHttpClient());
                  }),
                  AIAdvisorError::Kind::invalidResponse);
    }
    // A body that is no JSON passes on the reader's own error.
    LoopbackHttpServer server(answering(200, "Advice, but not JSON"));
    EXPECT_THROW((void)AIAdvisorClient::advise(configuration(AIProviderKind::openAI, server.baseURL()), "key",
                                               advisorSnapshot(), CurlHttpClient()),
                 JsonError);
}

TEST(AIAdvisorClient, ARedirectIsRejectedAndTheKeyNeverReachesTheOtherHost) {
    // Declared before the redirecting server, whose handler holds a reference to it; locals are
    // destroyed in reverse order, so it outlives that handler. It would answer with valid advice,
    // so a followed redirect would reach the "followed" failure instead of raising some other
    // error.
    LoopbackHttpServer elsewhere(answering(200, anOpenAIAnswer));
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        return LoopbackReply{.status = 302, .headers = {{"Location", elsewhere.baseURL() + "/v1/responses"}}};
    });
    try {
        (void)AIAdvisorClient::advise(configuration(AIProviderKind::openAI, server.baseURL() + "/v1"), "sk-secret",
                                      advisorSnapshot(), CurlHttpClient());
        ADD_FAILURE() << "followed";
    } catch (const AIAdvisorError& error) {
        EXPECT_EQ(error.kind(), AIAdvisorError::Kind::rejected);
        EXPECT_EQ(error.status(), 302);
    }
    // Exactly one request shows that the redirect was not retried either, and the empty log of the
    // second server shows that nothing, with or without the key, was sent on.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(AIAdvisorClient, KeysTravelInClearOnlyToThisMachineAndOnlyOverHttpOrHttps) {
    LoopbackHttpServer server(answering(200, anOpenAIAnswer));
    // The look-alike addresses carry the real server's port, so if one were accepted and resolved
    // to this machine, the request would land in this log and upset the count.
    const std::string port = std::to_string(server.port());
    const struct {
        AIProviderKind provider;
        std::string base;
        // True where the call must reach the server and return advice. Over plain HTTP that holds
        // only for the loopback address and the exact lower-case name localhost. LM Studio is held
        // to the endpoint rules as well, down to a scheme in capitals, a missing scheme and a
        // missing host.
        bool sent;
    } cases[] = {
        {AIProviderKind::openAI, "http://example.test/v1", false},
        {AIProviderKind::anthropic, "http://10.0.0.1:" + port + "/v1", false},
        {AIProviderKind::openAI, "http://127.0.0.1:" + port, true},
        {AIProviderKind::openAI, "http://localhost:" + port + "/v1", true},
        // Look-alikes of this machine that a resolver answers for.
        {AIProviderKind::openAI, "http://localhost.:" + port, false},
        {AIProviderKind::openAI, "http://LOCALHOST:" + port, false},
        {AIProviderKind::anthropic, "http://127.0.0.1.nip.io:" + port + "/v1", false},
        {AIProviderKind::lmStudio, "HTTP://127.0.0.1:" + port, false},
        {AIProviderKind::lmStudio, "Http://127.0.0.1:" + port, false},
        {AIProviderKind::lmStudio, "file:///tmp/x", false},
        {AIProviderKind::lmStudio, "127.0.0.1:" + port, false},
        {AIProviderKind::lmStudio, "", false},
        {AIProviderKind::lmStudio, "http://", false},
    };
    // Running total for the one server all cases share: 0 after the first two, 1 and then 2 after
    // the accepted ones, and 2 to the end. Checking it in each round ties a stray request to the
    // address that caused it.
    std::size_t expectedRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const auto call = [&] {
            return AIAdvisorClient::advise(configuration(c.provider, c.base), "key", advisorSnapshot(),
                                           CurlHttpClient());
        };
        if (c.sent) {
            EXPECT_EQ(call().text, "Advice");
            ++expectedRequests;
        } else {
            EXPECT_EQ(failureKind([&] { (void)call(); }), AIAdvisorError::Kind::invalidEndpoint);
        }
        EXPECT_EQ(server.requests().size(), expectedRequests);
    }
}

TEST(AIAdvisorClient, NothingIsSentWhenTheRequestCannotBeMade) {
    LoopbackHttpServer server(answering(200, anOpenAIAnswer));
    ScanSnapshot broken = advisorSnapshot();
    // JSON has no form for NaN, so encoding the context throws. The row using this snapshot picks
    // Ollama without a key, which leaves the encoder as the only reason to fail.
    broken.kpis.push_back(advisorKPI("nan", std::nan("")));
    const struct {
        const char* what;
        AIProviderKind provider;
        std::optional<std::string> key;
        std::optional<AIAdvisorError::Kind> kind; // absent: the encoder's JsonError
        // Null selects the intact snapshot, so those rows fail because of the provider or key
        // alone.
        const ScanSnapshot* snapshot;
    } cases[] = {
        {"disabled", AIProviderKind::disabled, "key", AIAdvisorError::Kind::providerDisabled, nullptr},
        {"no key", AIProviderKind::openAI, std::nullopt, AIAdvisorError::Kind::missingAPIKey, nullptr},
        {"empty key", AIProviderKind::anthropic, "", AIAdvisorError::Kind::missingAPIKey, nullptr},
        {"a KPI that is not finite", AIProviderKind::ollama, std::nullopt, std::nullopt, &broken},
    };
    const ScanSnapshot fine = advisorSnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto call = [&] {
            (void)AIAdvisorClient::advise(configuration(c.provider, server.baseURL()), c.key,
                                          c.snapshot ? *c.snapshot : fine, CurlHttpClient());
        };
        if (c.kind) {
            EXPECT_EQ(failureKind(call), *c.kind);
        } else {
            EXPECT_THROW(call(), JsonError);
        }
    }
    // Has to come before the successful call below, which adds the first entry to the log.
    EXPECT_TRUE(server.requests().empty());
    // The key is sent as given, blanks included.
    EXPECT_EQ(
        AIAdvisorClient::advise(configuration(AIProviderKind::openAI, server.baseURL()), "   k", fine, CurlHttpClient())
            .text,
        "Advice");
    // Four blanks in a row: one belongs to the Bearer scheme and three to the key. Trimming the
    // key would leave just one.
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer    k");
}

TEST(AIAdvisorClient, AServerThatNeverAnswersEndsAtTheTimeoutAsTransport) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackReply{.mode = LoopbackReply::Mode::neverAnswer}; });
    // Cuts the wait to 300 ms; with the client's own limit the test would hang for 90 seconds.
    const RecordingClient client(std::chrono::milliseconds(300));
    try {
        (void)AIAdvisorClient::advise(configuration(AIProviderKind::ollama, server.baseURL()), std::nullopt,
                                      advisorSnapshot(), client);
        ADD_FAILURE() << "answered";
    } catch (const AIAdvisorError& error) {
        EXPECT_EQ(error.kind(), AIAdvisorError::Kind::transport);
        EXPECT_FALSE(error.message().empty());
        // The message comes from the HTTP layer and may vary, so it is only required to be
        // non-empty and to follow the fixed German prefix.
        EXPECT_EQ(error.description(), "Der KI-Provider ist nicht erreichbar: " + error.message());
    }
}

TEST(AIAdvisorClient, AnAnswerAbove16MiBIsRefusedAsInvalid) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackReply{.mode = LoopbackReply::Mode::endlessBody}; });
    // The call can return only because the client stops reading by itself. The kind matters:
    // running into the time-out would be reported as transport, as in the test above.
    EXPECT_EQ(failureKind([&] {
                  (void)AIAdvisorClient::advise(configuration(AIProviderKind::ollama, server.baseURL()), std::nullopt,
                                                advisorSnapshot(), CurlHttpClient());
              }),
              AIAdvisorError::Kind::invalidResponse);
}

TEST(AIAdvisorClient, ANameThatIsNotUTF8TravelsWithAReplacementCharacter) {
    LoopbackHttpServer server(answering(200, R"({"message":{"content":"ok"}})"));
    ScanSnapshot snapshot = advisorSnapshot();
    // The byte FF never occurs in UTF-8, and C3 in the next line opens a two-byte sequence that is
    // cut off. Each is expected to become one U+FFFD, the bytes EF BF BD, with the text before it
    // intact.
    snapshot.nodes[0].name = "Film\xFF";
    snapshot.rootName = "ad\xC3";
    (void)AIAdvisorClient::advise(configuration(AIProviderKind::ollama, server.baseURL() + "/"), std::nullopt, snapshot,
                                  CurlHttpClient());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/chat");
    // Index 1 is the user message; index 0 holds the system instruction.
    const Json context = contextJsonIn(parseJson(requests[0].body)["messages"][1]["content"].get<std::string>());
    // Relies on the fixture's first node also being the first of the largest findings. Changing
    // the sizes in the shared snapshot can break this line.
    EXPECT_EQ(context["largestFindings"][0]["name"], "Film\xEF\xBF\xBD");
    EXPECT_EQ(context["scope"], "ad\xEF\xBF\xBD");
}

TEST(AIAdvisorClient, FailuresHaveTheirGermanDescriptions) {
    EXPECT_EQ(AIAdvisorError::providerDisabled().description(), "Bitte zuerst einen KI-Provider auswählen.");
    EXPECT_EQ(AIAdvisorError::missingAPIKey().description(),
              "Für diesen Provider muss ein API-Schlüssel im macOS-Schlüsselbund gespeichert sein.");
    EXPECT_EQ(AIAdvisorError::invalidEndpoint().description(), "Die konfigurierte Provider-Adresse ist ungültig.");
    EXPECT_EQ(AIAdvisorError::invalidResponse().description(),
              "Der KI-Provider hat keine lesbare Empfehlung zurückgegeben.");
    // Size counts bytes, not characters, so an umlaut counts as two. Any edit to the instruction
    // that changes its length needs a new number here.
    EXPECT_EQ(AIAdvisorClient::systemInstruction().size(), 618u);
    EXPECT_TRUE(AIAdvisorClient::systemInstruction().starts_with(
        "Du bist der optionale Speicherberater in einer Linux-App zur Speicheranalyse."));
    EXPECT_EQ(AIAdvisorClient::systemInstruction().find("macOS"), std::string::npos);
}

TEST(AIAdvisorClient, AKeyOrScanDataForThisMachineNeverReachesAProxy) {
    // Answers 502, so a call that went through the proxy would also fail as rejected instead of
    // returning advice.
    LoopbackHttpServer proxy([](const LoopbackRequest&) { return LoopbackReply{.status = 502}; });
    LoopbackHttpServer provider(answering(200, anOpenAIAnswer));
    LoopbackHttpServer ollama(answering(200, R"({"message":{"content":"Lokal"}})"));
    // A named object, so that it lasts for both calls; a temporary would be destroyed at the end
    // of its own statement.
    const ProxyEnvironment environment(proxy.baseURL());

    EXPECT_EQ(AIAdvisorClient::advise(configuration(AIProviderKind::openAI, provider.baseURL() + "/v1"), "sk-secret",
                                      advisorSnapshot(), CurlHttpClient())
                  .text,
              "Advice");
    // Uses the name localhost, where the call above takes the server's own base URL. The different
    // answer text, "Lokal", shows which server replied.
    EXPECT_EQ(AIAdvisorClient::advise(
                  configuration(AIProviderKind::ollama, "http://localhost:" + std::to_string(ollama.port())),
                  std::nullopt, advisorSnapshot(), CurlHttpClient())
                  .text,
              "Lokal");
    ASSERT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(provider.requests()[0].header("Authorization"), "Bearer sk-secret");
    EXPECT_EQ(ollama.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(AIAdvisorClient, AKeyWithAControlCharacterIsNeverPutIntoAHeader) {
    LoopbackHttpServer server(answering(200, anOpenAIAnswer));
    // A line break would end the header line and turn the rest of the key into a new one. The
    // third key needs its explicit length of 6, because a plain literal would stop at the NUL and
    // leave the acceptable "sk-a". The last ends in C2 85, the UTF-8 form of the control character
    // U+0085, so a check limited to ASCII controls would let it pass.
    const std::string keys[] = {"sk-a\nX-Injected: 1", "sk-a\r\n", std::string("sk-a\0b", 6), "sk\x7f", "sk-\xc2\x85"};
    for (const AIProviderKind provider : {AIProviderKind::openAI, AIProviderKind::anthropic}) {
        for (const std::string& key : keys) {
            SCOPED_TRACE(std::string(toWire(provider)) + " " + std::to_string(key.size()));
            EXPECT_EQ(failureKind([&] {
                          (void)AIAdvisorClient::advise(configuration(provider, server.baseURL()), key,
                                                        advisorSnapshot(), CurlHttpClient());
                      }),
                      AIAdvisorError::Kind::invalidAPIKey);
        }
    }
    // Calls the two request builders directly, so the key check must hold there as well and not
    // just on the way through advise. The bad key has to be refused whichever provider the
    // configuration names.
    const AIProviderConfiguration openAI = configuration(AIProviderKind::openAI, server.baseURL());
    EXPECT_THROW((void)AIAdvisorClient::openAIRequest(openAI, "sk\n", "{}"), AIAdvisorError);
    EXPECT_THROW((void)AIAdvisorClient::anthropicRequest(openAI, "sk\r", "{}"), AIAdvisorError);
    EXPECT_EQ(AIAdvisorError::invalidAPIKey().description(), "Der Schlüssel enthält unzulässige Zeichen.");
    // Covers the ten advise calls in the loops, five keys for each of two providers, and the two
    // builder calls.
    EXPECT_TRUE(server.requests().empty());
}
