// The advisor's answer stays through a later failure or refusal, shown above it and labelled as the
// earlier answer; it belongs to the scan it was asked about, so another scan or scope drops it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/design/abbreviated_date.h"
#include "app/features/ai/ai_advice_content.h"
#include "engine/support/json.h"
#include "fake_scan_runner.h"
#include "support/loopback_http_server.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;
using test::ScanRunFixture;
using test::waitUntil;

LoopbackReply answer(const std::string& text) {
    LoopbackReply reply;
    reply.body = Json{{"message", {{"content", text}}}}.dump();
    return reply;
}

LoopbackReply rejection() {
    LoopbackReply reply;
    reply.status = 500;
    reply.body = R"({"error": {"message": "überlastet"}})";
    return reply;
}

// A window's workspace over real scans of two folders, asking Ollama on the loopback server.
struct Advised {
    ScanRunFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model;
    std::string first, second;

    explicit Advised(const std::string& baseURL) {
        fixture.realRunner = true;
        first = fixture.base.tree.mkdir("erster");
        second = fixture.base.tree.mkdir("zweiter");
        fixture.base.tree.write("erster/a.txt", "a");
        fixture.base.tree.write("zweiter/b.txt", "b");
        model = fixture.make();
        model->advisor().selectAIProvider(AIProviderKind::ollama);
        model->advisor().setAIBaseURL(baseURL);
    }
    AdvisorModel& advisor() { return model->advisor(); }
    void scan(const std::string& root) {
        model->startScan(root);
        ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*model); }));
        ASSERT_EQ(model->scanSession().snapshot().rootPath, root);
    }
    void ask() {
        model->requestAIAdvice();
        ASSERT_TRUE(waitUntil([&] { return !advisor().isRequestingAIAdvice(); }));
    }
    std::optional<std::string> shownAnswer() {
        const auto& advice = advisor().aiAdvice();
        return advice ? std::optional(advice->text) : std::nullopt;
    }
    std::string earlierLabel() {
        return "Frühere Antwort vom " +
               abbreviatedDateTime(advisor().aiAdvice()->createdAt, interfaceDateLocale()).toStdString();
    }
};

TEST(AIEarlierAnswer, AFailureAndARefusalKeepTheAnswerLabelledAndANewScanOrScopeDropsIt) {
    std::atomic<int> call{0};
    std::atomic<bool> holdThird{true};
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        switch (call++) {
        case 0:
            return answer("erster Rat");
        case 1:
            return rejection();
        case 2:
            while (holdThird) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return rejection();
        default:
            return answer("späterer Rat");
        }
    });
    Advised w(server.baseURL());
    w.scan(w.first);

    // The answer alone: the latest outcome, not labelled.
    w.ask();
    ASSERT_EQ(w.shownAnswer(), "erster Rat");
    AIAdviceContent content = aiAdviceContent(w.advisor());
    EXPECT_EQ(content.area, AIAdviceArea::answer);
    EXPECT_EQ(content.notice, AIAdviceNotice::none);
    EXPECT_EQ(content.earlierAnswerLabel, "");

    // A failure: shown above the answer, which stays and is labelled as the earlier one.
    w.advisor().setIsAIAdvicePresented(false);
    w.ask();
    EXPECT_TRUE(w.advisor().isAIAdvicePresented());
    EXPECT_EQ(w.shownAnswer(), "erster Rat");
    content = aiAdviceContent(w.advisor());
    EXPECT_EQ(content.area, AIAdviceArea::answer);
    EXPECT_EQ(content.answer, "erster Rat");
    EXPECT_EQ(content.notice, AIAdviceNotice::failure);
    EXPECT_NE(content.failureMessage.find("überlastet"), std::string::npos) << content.failureMessage;
    EXPECT_EQ(content.earlierAnswerLabel, w.earlierLabel());
    EXPECT_EQ(content.subtitle, "Ollama · gemma3");

    // While a request runs (up to its time-out) the answer is labelled as earlier too.
    w.model->requestAIAdvice();
    ASSERT_TRUE(w.advisor().isRequestingAIAdvice());
    content = aiAdviceContent(w.advisor());
    EXPECT_EQ(content.notice, AIAdviceNotice::progress);
    EXPECT_EQ(content.progressLabel, "Kompakte Analyse wird vorbereitet …");
    EXPECT_EQ(content.earlierAnswerLabel, w.earlierLabel());
    EXPECT_FALSE(content.canRerun);
    holdThird = false;
    ASSERT_TRUE(waitUntil([&] { return !w.advisor().isRequestingAIAdvice(); }));
    EXPECT_EQ(w.shownAnswer(), "erster Rat");

    // Refusals before anything is sent: a mistyped model, then a missing key.
    struct Refusal {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"no model", [&] { w.advisor().setAIModel(""); }, AdvisorModel::kInvalidAISettingsMessage},
        {"a key missing",
         [&] {
             w.advisor().setAIModel("gemma3");
             w.advisor().selectAIProvider(AIProviderKind::openAI);
         },
         AIAdvisorError::missingAPIKey().description()},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        refusal.arrange();
        w.advisor().setIsAISettingsPresented(false);
        w.model->requestAIAdvice();
        EXPECT_FALSE(w.advisor().isRequestingAIAdvice());
        EXPECT_TRUE(w.advisor().isAISettingsPresented());
        EXPECT_EQ(w.advisor().aiErrorMessage(), refusal.message);
        EXPECT_EQ(w.shownAnswer(), "erster Rat");
        content = aiAdviceContent(w.advisor());
        EXPECT_EQ(content.notice, AIAdviceNotice::failure);
        EXPECT_EQ(content.failureMessage, refusal.message);
        EXPECT_EQ(content.earlierAnswerLabel, w.earlierLabel());
    }
    EXPECT_EQ(call.load(), 3) << "a refusal sends nothing";
    w.advisor().selectAIProvider(AIProviderKind::ollama);
    w.advisor().setAIBaseURL(server.baseURL());

    // A new scan of the same scope drops it; so does another scope.
    w.scan(w.first);
    EXPECT_EQ(w.shownAnswer(), std::nullopt);
    w.ask();
    ASSERT_EQ(w.shownAnswer(), "späterer Rat");
    w.scan(w.second);
    EXPECT_EQ(w.shownAnswer(), std::nullopt);
    content = aiAdviceContent(w.advisor());
    EXPECT_NE(content.area, AIAdviceArea::answer);
    EXPECT_EQ(content.earlierAnswerLabel, "");
}

// An answer or a failure that arrives after another scan took the screen is about the one before:
// never shown, and the sheet does not open for it. A failure shown for one scan goes with it.
TEST(AIEarlierAnswer, AnAnswerOrAFailureForAScanNoLongerShownIsDropped) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "answer");
        std::atomic<bool> release{false};
        LoopbackHttpServer server([&](const LoopbackRequest&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return fails ? rejection() : answer("Rat zum ersten Ordner");
        });
        Advised w(server.baseURL());
        w.scan(w.first);
        w.model->requestAIAdvice();
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
        w.scan(w.second);
        release = true;
        ASSERT_TRUE(waitUntil([&] { return !w.advisor().isRequestingAIAdvice(); }));
        EXPECT_EQ(w.shownAnswer(), std::nullopt);
        EXPECT_EQ(w.advisor().aiErrorMessage(), std::nullopt);
        EXPECT_FALSE(w.advisor().isAIAdvicePresented());
        EXPECT_EQ(aiAdviceContent(w.advisor()).notice, AIAdviceNotice::none);
    }

    // A failure about the scan on show is shown; the next scan on show drops it.
    LoopbackHttpServer failing([&](const LoopbackRequest&) { return rejection(); });
    Advised w(failing.baseURL());
    w.scan(w.first);
    w.ask();
    ASSERT_TRUE(w.advisor().aiErrorMessage());
    EXPECT_TRUE(w.advisor().isAIAdvicePresented());
    w.scan(w.second);
    EXPECT_EQ(w.advisor().aiErrorMessage(), std::nullopt);
}

} // namespace
} // namespace quorvane::app
