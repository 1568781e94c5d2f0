/*
 * Runs requests for AI advice and the advisor's settings on a real WorkspaceViewModel, with a
 * loopback HTTP server in the provider's place and in-memory settings and credentials from the
 * fixture. The AIAdvice tests start a request, wait until the advisor is no longer requesting,
 * then compare what the server received with the answer, the error message and the sheet flags.
 * The AISettings tests call save, remove and provider switch directly and read back the stored
 * writes, the session key cache and the status text. Replacements for the fixture's HTTP client or
 * credential store have to be put in before the model is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "engine/support/json.h"
#include "support/loopback_http_server.h"
#include "workspace_fakes.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;
using test::BackgroundFixture;
using test::ShortTimeoutHttpClient;
using test::waitUntil;

// An answer that both the chat and the responses endpoints parse.
constexpr const char* kAnswer = R"({"message": {"content": "Rat"}, "output_text": "Rat"})";

// The handler captures status and body by value, so it stays valid after this function has
// returned and gives the same reply to each request.
LoopbackHttpServer::Handler answering(int status, std::string body) {
    return [status, body](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    };
}

// A model with the given provider and the address of the loopback server.
std::unique_ptr<WorkspaceViewModel> advisedModel(const BackgroundFixture& fixture, AIProviderKind provider,
                                                 const LoopbackHttpServer& server) {
    // The plain setters fill the fields one by one, whereas selectAIProvider would also put the
    // provider's default model and address in place of untyped ones.
    auto model = fixture.makeModel();
    model->advisor().setAIProvider(provider);
    model->advisor().setAIModel("modell-1");
    model->advisor().setAIBaseURL(server.baseURL());
    return model;
}

// The answer arrives asynchronously, so tests wait for the requesting flag to fall instead of
// sleeping for a fixed time. A failing ASSERT_TRUE returns from this helper alone, and the calling
// test goes on to its own checks. It also needs a function that returns void.
void waitForAnswer(WorkspaceViewModel& model) {
    ASSERT_TRUE(waitUntil([&] { return !model.advisor().isRequestingAIAdvice(); }));
}

// The second call comes while the first request is still running and has to be ignored. The
// server's request count proves it, as the published answer would look the same after two
// requests.
TEST(AIAdvice, TwoQuickCallsSendOneRequestAndPublishTheAnswer) {
    LoopbackHttpServer server(answering(200, kAnswer));
    BackgroundFixture fixture;
    auto model = advisedModel(fixture, AIProviderKind::ollama, server);
    // An old message is planted so that the check right after the call shows that starting a
    // request clears it, before an answer has come.
    model->advisor().setAIErrorMessage("alt");

    model->requestAIAdvice();
    EXPECT_TRUE(model->advisor().isRequestingAIAdvice());
    EXPECT_FALSE(model->advisor().aiErrorMessage().has_value());
    model->requestAIAdvice();
    waitForAnswer(*model);

    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(model->advisor().aiAdvice().has_value());
    EXPECT_EQ(model->advisor().aiAdvice()->text, "Rat");
    EXPECT_TRUE(model->advisor().isAIAdvicePresented());
    EXPECT_FALSE(model->advisor().isAISettingsPresented());
    // A local provider needs no key: the store is never asked.
    EXPECT_FALSE(fixture.settings->flag(AdvisorModel::hasStoredKeyKey(AIProviderKind::ollama)));
}

// The refusal happens inside requestAIAdvice itself, so the results can be read right after the
// call without waiting.
TEST(AIAdvice, RefusedSettingsOpenTheSettingsSheetWithoutARequest) {
    // One refused combination of settings. The message tells two outcomes apart: a disabled
    // provider opens the settings and leaves the earlier message, while unusable fields replace it
    // with the fixed one.
    struct Case {
        const char* name;
        AIProviderKind provider;
        std::string baseURL; // "server" stands for the loopback address
        std::string model;
        std::optional<std::string> message; // absent: the earlier message stays
    };
    const std::string fixed = AdvisorModel::kInvalidAISettingsMessage;
    const std::vector<Case> cases = {
        {"disabled", AIProviderKind::disabled, "server", "m", "früher"},
        {"empty address", AIProviderKind::ollama, "", "m", fixed},
        {"address with a blank", AIProviderKind::ollama, "http://a b", "m", fixed},
        {"address with a leading blank", AIProviderKind::ollama, " http://127.0.0.1", "m", fixed},
        {"empty model", AIProviderKind::ollama, "server", "", fixed},
    };
    // One server serves all the cases, so the single check after the loop covers them together.
    LoopbackHttpServer server(answering(200, kAnswer));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundFixture fixture;
        auto model = fixture.makeModel();
        model->advisor().setAIProvider(c.provider);
        model->advisor().setAIBaseURL(c.baseURL == "server" ? server.baseURL() : c.baseURL);
        model->advisor().setAIModel(c.model);
        // Planted after the other fields and before the call. In the disabled case it has to
        // survive; in the others it has to be overwritten.
        model->advisor().setAIErrorMessage("früher");
        model->requestAIAdvice();
        EXPECT_TRUE(model->advisor().isAISettingsPresented());
        EXPECT_EQ(model->advisor().aiErrorMessage(), c.message);
        EXPECT_FALSE(model->advisor().isRequestingAIAdvice());
    }
    EXPECT_TRUE(server.requests().empty());
}

// Only an empty model name is refused. A single blank passes the check and reaches both the
// request body and the stored answer untrimmed, so the user sees the provider's own reaction to
// it.
TEST(AIAdvice, BlankModelIsSentUnchanged) {
    LoopbackHttpServer server(answering(200, kAnswer));
    BackgroundFixture fixture;
    auto model = advisedModel(fixture, AIProviderKind::ollama, server);
    model->advisor().setAIModel(" ");
    model->requestAIAdvice();
    waitForAnswer(*model);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(parseJson(server.requests()[0].body)["model"], " ");
    EXPECT_EQ(model->advisor().aiAdvice()->model, " ");
}

// The presence flag claims a key that the store doesn't hold. The request finds this out when it
// reads the store, and then corrects the persisted flag, the model's flag and the status text
// together.
TEST(AIAdvice, MissingKeyClearsThePresenceFlagAndAsksForSettings) {
    BackgroundFixture fixture;
    fixture.settings->setFlag("ai.hasStoredKey.anthropic", true);
    auto model = fixture.makeModel();
    model->advisor().setAIProvider(AIProviderKind::anthropic);
    model->advisor().setAIModel("claude");
    model->advisor().setAIBaseURL("https://127.0.0.1:1");
    // The model keeps its own copy of the flag, from which the status text is built, so the copy
    // is set along with the persisted one.
    model->advisor().setAIHasStoredKey(true);
    EXPECT_EQ(model->advisor().aiProviderStatus(), "Anthropic · Schlüsselbund");

    model->requestAIAdvice();
    EXPECT_EQ(fixture.settings->flag("ai.hasStoredKey.anthropic"), false);
    EXPECT_FALSE(model->advisor().aiHasStoredKey());
    EXPECT_EQ(model->advisor().aiProviderStatus(), "Anthropic · Schlüssel fehlt");
    EXPECT_EQ(model->advisor().aiErrorMessage(), AIAdvisorError::missingAPIKey().description());
    EXPECT_TRUE(model->advisor().isAISettingsPresented());
    EXPECT_FALSE(model->advisor().isRequestingAIAdvice());

    // A failing read says why and leaves the flag alone.
    fixture.settings->setFlag("ai.hasStoredKey.anthropic", true);
    // The first half cleared both flags. They are set again so that the last check can tell "left
    // alone" from "already false".
    model->advisor().setAIHasStoredKey(true);
    // From here the store reports an error instead of "no key". The two must stay distinct: an
    // error doesn't prove that the key is gone, so it must not clear the flag.
    fixture.credentials->failWith(-34018);
    model->requestAIAdvice();
    EXPECT_EQ(model->advisor().aiErrorMessage(), KeychainError::status(-34018).description());
    EXPECT_TRUE(model->advisor().aiHasStoredKey());
}

// Two rules in one run: a key saved in this session is used without reading the store, and the
// token budget is limited to 200 to 1200 in the request while the field and the persisted setting
// keep the typed number.
TEST(AIAdvice, CachedKeySkipsTheStoreAndTheBudgetIsClampedOnlyInTheRequest) {
    LoopbackHttpServer server(answering(200, kAnswer));
    BackgroundFixture fixture;
    auto counting = std::make_shared<test::CountingCredentialStore>();
    // Has to be in place before advisedModel makes the model. The test keeps its own pointer to
    // read the counter and to reach the inner store.
    fixture.credentialStore = counting;
    auto model = advisedModel(fixture, AIProviderKind::openAI, server);
    // Saving puts the key in the store and in the session cache. The requests below live on the
    // cached copy.
    model->advisor().saveAISettings("sk-1");
    // Removed behind the workspace's back: the session cache still has it.
    counting->store.deleteAPIKey(AIProviderKind::openAI);
    fixture.settings->setFlag("ai.hasStoredKey.openai", false);

    // Pairs of typed and sent budget: 5000 is cut to 1200, 50 is raised to 200, and 700 lies
    // within the range and goes out as it is.
    const std::vector<std::pair<std::int64_t, std::int64_t>> budgets = {{5000, 1200}, {50, 200}, {700, 700}};
    for (std::size_t i = 0; i < budgets.size(); ++i) {
        const auto [set, sent] = budgets[i];
        SCOPED_TRACE(set);
        model->advisor().setAIMaximumOutputTokens(set);
        model->requestAIAdvice();
        waitForAnswer(*model);
        // The server keeps its requests across the rounds, so round i expects i + 1 of them and
        // its own request is at index i.
        ASSERT_EQ(server.requests().size(), i + 1);
        const LoopbackRequest request = server.requests()[i];
        EXPECT_EQ(parseJson(request.body)["max_output_tokens"], sent);
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-1");
        EXPECT_EQ(model->advisor().aiMaximumOutputTokens(), set);
        // An empty key field saves the settings without touching the key. The persisted budget
        // must then be the typed one, for example 5000 and not 1200.
        model->advisor().saveAISettings("");
        EXPECT_EQ(fixture.settings->integer("ai.maximumOutputTokens"), set);
    }
    // No read in three requests means the key came from the cache each time. The persisted flag,
    // set to false above, is true again although the store itself has lost the key.
    EXPECT_EQ(counting->reads, 0);
    EXPECT_EQ(fixture.settings->flag("ai.hasStoredKey.openai"), true);
}

// Each failure after an answer (a rejection in each shape providers give their words in, a time-out)
// brings its own message and leaves the answer before it held; the next answer takes its place and
// clears the message.
TEST(AIAdvice, EachFailureAfterAnAnswerKeepsItAndBringsItsOwnMessage) {
    // One round of the script: the server's reply and what the advisor must show after it. With an
    // answer set, words isn't looked at; without one, words must occur somewhere in the error
    // message.
    struct Step {
        const char* what;
        LoopbackReply reply;
        std::optional<std::string> answer; // absent: a failure
        std::string words;                 // what the failure's message holds
    };
    const auto rejected = [](std::string body) {
        LoopbackReply reply;
        reply.status = 500;
        reply.body = std::move(body);
        return reply;
    };
    // The status is left at the reply's default, and the text is placed where the chat endpoint
    // carries it, under message and content.
    const auto answered = [](std::string text) {
        LoopbackReply reply;
        reply.body = Json{{"message", {{"content", text}}}}.dump();
        return reply;
    };
    LoopbackReply silent;
    silent.mode = LoopbackReply::Mode::neverAnswer;
    // Answers and failures alternate, and each answer has its own text. So a failure can be
    // checked against the answer just before it, and the next answer has a message to clear.
    const std::vector<Step> steps = {
        {"an answer", answered("erster Rat"), "erster Rat", ""},
        {"an error object's message", rejected(R"({"error": {"message": "überlastet"}})"), std::nullopt,
         "(HTTP 500): überlastet"},
        {"a second answer", answered("zweiter Rat"), "zweiter Rat", ""},
        {"an error that is a text", rejected(R"({"error": "model \"gemma3\" not found, try pulling it first"})"),
         std::nullopt, "(HTTP 500): model \"gemma3\" not found, try pulling it first"},
        {"a third answer", answered("dritter Rat"), "dritter Rat", ""},
        {"a top-level message", rejected(R"({"message": "Wartung"})"), std::nullopt, "(HTTP 500): Wartung"},
        {"a fourth answer", answered("vierter Rat"), "vierter Rat", ""},
        {"no words at all", rejected("Internal Server Error"), std::nullopt,
         "(HTTP 500): " + AIAdvisorClient::noDiagnosticMessage()},
        {"a fifth answer", answered("fünfter Rat"), "fünfter Rat", ""},
        {"a time-out", silent, std::nullopt, "Der KI-Provider ist nicht erreichbar: "},
    };
    // Counts requests and picks the step in one go. It is atomic because the handler can run on
    // another thread than the test, and it is declared before the server so that it outlives the
    // handler, which holds it by reference.
    std::atomic<std::size_t> call{0};
    LoopbackHttpServer server([&](const LoopbackRequest&) { return steps.at(call++).reply; });
    BackgroundFixture fixture;
    // Keeps the time-out step short, as the silent reply would otherwise hold the test for the
    // client's normal limit. It has to be set before the model is made.
    fixture.http = std::make_shared<ShortTimeoutHttpClient>(std::chrono::milliseconds(400));
    auto model = advisedModel(fixture, AIProviderKind::ollama, server);
    std::string lastAnswer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Closed before each round, so the check after the wait proves that this outcome opened
        // the sheet, whether it was an answer or a failure.
        model->advisor().setIsAIAdvicePresented(false);
        model->requestAIAdvice();
        waitForAnswer(*model);
        EXPECT_TRUE(model->advisor().isAIAdvicePresented());
        const auto& advice = model->advisor().aiAdvice();
        const auto& error = model->advisor().aiErrorMessage();
        if (step.answer) {
            ASSERT_TRUE(advice.has_value());
            EXPECT_EQ(advice->text, *step.answer);
            EXPECT_FALSE(error.has_value()) << *error;
            // Carried into the next round: after "erster Rat" the first rejection must still show
            // "erster Rat", with "(HTTP 500): überlastet" as its message.
            lastAnswer = *step.answer;
        } else {
            ASSERT_TRUE(advice.has_value());
            EXPECT_EQ(advice->text, lastAnswer);
            ASSERT_TRUE(error.has_value());
            EXPECT_NE(error->find(step.words), std::string::npos) << *error;
            // Matters most for the reply without usable words, whose fallback text must not
            // contain this English phrase.
            EXPECT_EQ(error->find("No diagnostic"), std::string::npos) << *error;
        }
    }
    // One request for each step, so neither a rejection nor the time-out was followed by a silent
    // retry. A retry would also have shifted the later replies.
    EXPECT_EQ(call.load(), steps.size());
}

// A request refused before it is sent says why and leaves the earlier answer held.
TEST(AIAdvice, ARefusedRequestAfterAnAnswerKeepsIt) {
    LoopbackHttpServer server(answering(200, kAnswer));
    BackgroundFixture fixture;
    auto model = advisedModel(fixture, AIProviderKind::ollama, server);
    model->requestAIAdvice();
    waitForAnswer(*model);
    ASSERT_TRUE(model->advisor().aiAdvice().has_value());
    // Makes the second request fail the settings check. The server count at the end stays at 1,
    // which shows that the refusal came before sending.
    model->advisor().setAIModel("");
    model->requestAIAdvice();
    ASSERT_TRUE(model->advisor().aiAdvice().has_value());
    EXPECT_EQ(model->advisor().aiAdvice()->text, "Rat");
    EXPECT_EQ(model->advisor().aiErrorMessage(), std::string(AdvisorModel::kInvalidAISettingsMessage));
    EXPECT_TRUE(model->advisor().isAISettingsPresented());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(AIAdvice, DestructionDuringARequestDropsTheAnswer) {
    // Holds the reply back until the model is gone. It is declared before the server because the
    // handler reads it by reference until the server is destroyed.
    std::atomic<bool> release{false};
    LoopbackHttpServer server([&release](const LoopbackRequest&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        LoopbackReply reply;
        reply.body = kAnswer;
        return reply;
    });
    BackgroundFixture fixture;
    // The model lives in storage of our own, so what happens to it after its destruction shows: its
    // bytes are overwritten with a pattern, which an answer delivered to the dead object would
    // change (or crash on).
    constexpr unsigned char kPattern = 0xA5;
    const std::align_val_t alignment{alignof(WorkspaceViewModel)};
    // Allocation and construction are separate so that the destructor can run while the memory
    // stays readable. Storage from the aligned operator new has to go back through the aligned
    // operator delete; a delete expression on the model would run the destructor a second time.
    auto* storage = static_cast<unsigned char*>(::operator new(sizeof(WorkspaceViewModel), alignment));
    auto* model = new (storage) WorkspaceViewModel(fixture.backgroundServices());
    model->advisor().setAIProvider(AIProviderKind::ollama);
    model->advisor().setAIModel("modell-1");
    model->advisor().setAIBaseURL(server.baseURL());
    model->requestAIAdvice();
    // The request has to be at the server before the model is destroyed, otherwise the test might
    // end a request that was never under way.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    // The destructor runs first and the pattern is written afterwards, so from here on a changed
    // byte can only come from a late write to the dead object.
    model->~WorkspaceViewModel();
    std::memset(storage, kPattern, sizeof(WorkspaceViewModel));

    // The answer comes back to a closed bridge: once the worker has ended, its outcome was posted
    // (or refused), and running the queued calls must leave the dead object untouched.
    release = true;
    // Must follow the release: the worker is waiting for the held reply, and joining it earlier
    // would block on that. After the join, nothing more can be posted by it, so the event calls
    // below run whatever it left in the queue.
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // Counts the bytes that no longer hold the pattern. Zero means that no queued call wrote to
    // the object.
    const std::size_t touched = static_cast<std::size_t>(
        std::count_if(storage, storage + sizeof(WorkspaceViewModel), [](unsigned char b) { return b != kPattern; }));
    EXPECT_EQ(touched, 0u) << "the answer reached the destroyed view model";
    ::operator delete(storage, alignment);
}

// Checks the exact list of writes, order included, so an additional setting written by a save
// fails the test just as a missing one does.
TEST(AISettings, SavingTrimsTheKeyAndWritesOnlyTheFiveSettings) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    model->advisor().setAIProvider(AIProviderKind::openAI);
    model->advisor().setAIModel("gpt");
    model->advisor().setAIBaseURL("https://api.example");
    model->advisor().setAIMaximumOutputTokens(900);
    model->advisor().setAIIncludesPathHints(true);
    model->advisor().setIsAISettingsPresented(true);
    model->advisor().setAIErrorMessage("alt");
    // Forgets whatever was written during the setup, so the list compared below holds the writes
    // of the save alone.
    fixture.settings->clearWrites();

    model->advisor().saveAISettings("  sk-1 \n");
    EXPECT_EQ(fixture.credentials->apiKey(AIProviderKind::openAI), "sk-1");
    EXPECT_EQ(model->advisor().aiAPIKeySessionCache().at(AIProviderKind::openAI), "sk-1");
    EXPECT_TRUE(model->advisor().aiHasStoredKey());
    EXPECT_FALSE(model->advisor().aiErrorMessage().has_value());
    EXPECT_FALSE(model->advisor().isAISettingsPresented());
    using W = MemorySettingsStore::Write;
    const std::vector<W> settingsWrites = {{"ai.provider", "openai"},
                                           {"ai.model", "gpt"},
                                           {"ai.baseURL", "https://api.example"},
                                           {"ai.maximumOutputTokens", "900"},
                                           {"ai.includesPathHints", "true"}};
    // With a new key the presence flag is written ahead of the five settings, because the key is
    // dealt with first. A failing store can therefore stop the save before a setting is written.
    std::vector<W> expected = {{"ai.hasStoredKey.openai", "true"}};
    expected.insert(expected.end(), settingsWrites.begin(), settingsWrites.end());
    EXPECT_EQ(fixture.settings->writes(), expected);

    // A blank key field: the five settings alone, keychain and cache untouched.
    fixture.settings->clearWrites();
    model->advisor().setIsAISettingsPresented(true);
    // The field holds only whitespace, which trims to nothing and counts as "no new key", not as a
    // wish to delete the stored one.
    model->advisor().saveAISettings(" \n\t");
    EXPECT_EQ(fixture.settings->writes(), settingsWrites);
    EXPECT_FALSE(model->advisor().isAISettingsPresented());
    EXPECT_EQ(fixture.credentials->apiKey(AIProviderKind::openAI), "sk-1");
}

// The store comes first in both operations: if it fails, the settings, the session cache and the
// flag stay as they were, and the user sees the store's error.
TEST(AISettings, FailingStoreWritesNothingAndFailingDeleteKeepsCacheAndFlag) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    model->advisor().setAIProvider(AIProviderKind::anthropic);
    model->advisor().saveAISettings("sk-a");
    ASSERT_TRUE(model->advisor().aiHasStoredKey());
    fixture.settings->clearWrites();
    model->advisor().setIsAISettingsPresented(true);

    fixture.credentials->failWith(-34018);
    const std::string failure = KeychainError::status(-34018).description();
    model->advisor().saveAISettings("sk-b");
    EXPECT_EQ(model->advisor().aiErrorMessage(), failure);
    EXPECT_TRUE(fixture.settings->writes().empty());
    // The sheet stays open so that the input isn't lost, and the cache still holds "sk-a", the key
    // that the store last accepted.
    EXPECT_TRUE(model->advisor().isAISettingsPresented());
    EXPECT_EQ(model->advisor().aiAPIKeySessionCache().at(AIProviderKind::anthropic), "sk-a");

    // Cleared so that the same text below must come from the failed removal and not from the
    // failed save.
    model->advisor().setAIErrorMessage(std::nullopt);
    model->advisor().removeAIKey();
    EXPECT_EQ(model->advisor().aiErrorMessage(), failure);
    EXPECT_EQ(model->advisor().aiAPIKeySessionCache().count(AIProviderKind::anthropic), 1u);
    EXPECT_TRUE(model->advisor().aiHasStoredKey());
    EXPECT_TRUE(fixture.settings->writes().empty());

    // Lets the store work again. The same removal now drops the cached key, the persisted flag and
    // the stored key together.
    fixture.credentials->failWith(std::nullopt);
    model->advisor().removeAIKey();
    EXPECT_EQ(model->advisor().aiAPIKeySessionCache().count(AIProviderKind::anthropic), 0u);
    EXPECT_FALSE(model->advisor().aiHasStoredKey());
    EXPECT_EQ(fixture.settings->flag("ai.hasStoredKey.anthropic"), false);
    EXPECT_FALSE(fixture.credentials->apiKey(AIProviderKind::anthropic).has_value());
    EXPECT_EQ(model->advisor().aiErrorMessage(), failure); // not cleared on success
}

// On a switch, a model name or address that is empty or equals the old provider's default is
// replaced by the new provider's default. A typed model name goes along, a typed address doesn't.
TEST(AISettings, ProviderSwitchCarriesOnlyDefaultsOverAndPersistsNothing) {
    const std::string ollamaModel(defaultModel(AIProviderKind::ollama));
    const std::string ollamaURL = *defaultBaseURL(AIProviderKind::ollama);
    const std::string openAIModel(defaultModel(AIProviderKind::openAI));
    const std::string openAIURL = *defaultBaseURL(AIProviderKind::openAI);
    // The fields before the switch, the provider switched to, and the fields expected afterwards.
    // The switch starts from Ollama in each case.
    struct Case {
        const char* name;
        std::string model, baseURL;
        AIProviderKind to;
        std::string expectedModel, expectedURL;
    };
    const std::vector<Case> cases = {
        {"defaults", ollamaModel, ollamaURL, AIProviderKind::openAI, openAIModel, openAIURL},
        {"typed model", "mein-modell", ollamaURL, AIProviderKind::openAI, "mein-modell", openAIURL},
        // An address typed for one provider never carries the next provider's key to that host.
        {"typed address", ollamaModel, "http://nas:11434", AIProviderKind::openAI, openAIModel, openAIURL},
        {"typed address, same provider", ollamaModel, "http://nas:11434", AIProviderKind::ollama, ollamaModel,
         "http://nas:11434"},
        {"empty fields", "", "", AIProviderKind::openAI, openAIModel, openAIURL},
        {"to disabled", ollamaModel, ollamaURL, AIProviderKind::disabled, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundFixture fixture;
        // Only OpenAI has a stored key here, so the flag after the switch must be true for that
        // target and false for the others. This shows that the switch looks up the flag of the new
        // provider.
        fixture.settings->setFlag("ai.hasStoredKey.openai", true);
        auto model = fixture.makeModel();
        model->advisor().setAIProvider(AIProviderKind::ollama);
        model->advisor().setAIModel(c.model);
        model->advisor().setAIBaseURL(c.baseURL);
        // Cleared just before the switch, so the last check shows that switching alone persists
        // nothing; that is left to saving.
        fixture.settings->clearWrites();
        model->advisor().selectAIProvider(c.to);
        EXPECT_EQ(model->advisor().aiProvider(), c.to);
        EXPECT_EQ(model->advisor().aiModel(), c.expectedModel);
        EXPECT_EQ(model->advisor().aiBaseURL(), c.expectedURL);
        EXPECT_EQ(model->advisor().aiHasStoredKey(), c.to == AIProviderKind::openAI);
        EXPECT_TRUE(fixture.settings->writes().empty());
    }
}

// Typed addresses are remembered per provider. Ollama's NAS address and Anthropic's gateway
// address each stay away from the other providers, and each returns when its own provider is
// selected again.
TEST(AISettings, AnAddressTypedForAProviderComesBackOnlyWithThatProvider) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    model->advisor().setAIBaseURL("http://nas:11434");
    model->advisor().selectAIProvider(AIProviderKind::anthropic);
    EXPECT_EQ(model->advisor().aiBaseURL(), *defaultBaseURL(AIProviderKind::anthropic));
    model->advisor().setAIBaseURL("https://gateway.example.test/v1");
    model->advisor().selectAIProvider(AIProviderKind::openAI);
    EXPECT_EQ(model->advisor().aiBaseURL(), *defaultBaseURL(AIProviderKind::openAI));
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    EXPECT_EQ(model->advisor().aiBaseURL(), "http://nas:11434");
    model->advisor().selectAIProvider(AIProviderKind::anthropic);
    EXPECT_EQ(model->advisor().aiBaseURL(), "https://gateway.example.test/v1");
    // Set back to the default, an address is no longer remembered as typed.
    model->advisor().setAIBaseURL(*defaultBaseURL(AIProviderKind::anthropic));
    // The detour over another provider is needed: selecting Anthropic while it is already selected
    // would keep the field as it is and say nothing about what was remembered.
    model->advisor().selectAIProvider(AIProviderKind::lmStudio);
    model->advisor().selectAIProvider(AIProviderKind::anthropic);
    EXPECT_EQ(model->advisor().aiBaseURL(), *defaultBaseURL(AIProviderKind::anthropic));
}

TEST(AISettings, ProviderStatusNamesTheProviderAndItsKey) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    // LM Studio has the key flag set and is still shown as local, since the flag counts only for
    // providers that need a key. OpenAI appears with both values and changes its text.
    const std::vector<std::tuple<AIProviderKind, bool, std::string>> cases = {
        {AIProviderKind::disabled, false, "KI aus"},
        {AIProviderKind::ollama, false, "Ollama · lokal"},
        {AIProviderKind::lmStudio, true, "LM Studio · lokal"},
        {AIProviderKind::openAI, true, "OpenAI · Schlüsselbund"},
        {AIProviderKind::openAI, false, "OpenAI · Schlüssel fehlt"},
    };
    for (const auto& [provider, hasKey, status] : cases) {
        model->advisor().setAIProvider(provider);
        model->advisor().setAIHasStoredKey(hasKey);
        EXPECT_EQ(model->advisor().aiProviderStatus(), status);
    }
    // The settings key uses the provider's stored spelling, with an underscore. Another spelling
    // would no longer find flags that were saved before.
    EXPECT_EQ(AdvisorModel::hasStoredKeyKey(AIProviderKind::lmStudio), "ai.hasStoredKey.lm_studio");
}

} // namespace
} // namespace quorvane::app
