#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <QLabel>

#include "app/app/appearance_controller.h"
#include "app/app/standard_sheets.h"
#include "app/design/abbreviated_date.h"
#include "app/design/app_theme.h"
#include "app/features/ai/views/ai_advice_sheet.h"
#include "app/features/ai/views/ai_settings_sheet.h"
#include "app/features/ai/views/markdown_advice_view.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "pixel_probe.h"
#include "support/loopback_http_server.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;
using test::waitUntil;

// A window with the router and the standard sheets over a view model asking Ollama at `baseURL`.
struct AdvisedWindow {
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceViewModel> model;
    QWidget window;
    SheetRouter router;

    // The view model asks through `http` when one is given, else through libcurl as it is.
    explicit AdvisedWindow(const std::string& baseURL, std::shared_ptr<HttpClient> http = nullptr)
        : model((services.http = std::move(http), services.make())), router(*model, &window) {
        window.resize(900, 700);
        window.show();
        registerStandardSheets(router);
        model->advisor().selectAIProvider(AIProviderKind::ollama);
        model->advisor().setAIBaseURL(baseURL);
    }
    void ask() {
        model->requestAIAdvice();
        ASSERT_TRUE(waitUntil([&] { return !model->advisor().isRequestingAIAdvice(); }));
    }
    AIAdviceSheet* sheet() const {
        QDialog* dialog = router.currentSheet();
        return dialog ? dialog->findChild<AIAdviceSheet*>() : nullptr;
    }
    template <class T>
    T* child(const char* name) const {
        AIAdviceSheet* open = sheet();
        return open ? open->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool shows(const char* name) const {
        auto* widget = child<QWidget>(name);
        return widget && widget->isVisibleTo(sheet());
    }
    std::string text(const char* name) const { return child<QLabel>(name)->text().toStdString(); }
};

LoopbackReply ollamaAnswer(const std::string& content, const std::string& usage) {
    LoopbackReply reply;
    reply.body = R"({"message": {"role": "assistant", "content": ")" + content + R"("}, "done": true)" + usage + "}";
    return reply;
}

TEST(AIAdviceSheet, TheFirstAnswerOpensTheSheetWithItsUsage) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return ollamaAnswer("## Fazit\\n**Fotos** prüfen", R"(, "prompt_eval_count": 1234)");
    });
    AdvisedWindow w(server.baseURL());
    w.ask();
    ASSERT_EQ(w.router.currentKind(), SheetContent::aiAdvice);
    ASSERT_TRUE(w.sheet());
    EXPECT_EQ(w.router.currentSheet()->size(), QSize(680, 560));
    EXPECT_TRUE(w.shows("answer"));
    EXPECT_FALSE(w.shows("progress"));
    EXPECT_FALSE(w.shows("failure"));
    EXPECT_EQ(w.child<MarkdownAdviceView>("answer")->toPlainText(), QStringLiteral("Fazit\nFotos prüfen"));
    EXPECT_EQ(w.text("subtitle"), "Ollama · gemma3");
    EXPECT_EQ(w.text("usage"), "Nutzung: 1234 Eingabe- · \u2014 Ausgabe-Token");
    EXPECT_TRUE(w.child<QAbstractButton>("rerunButton")->isEnabled());

    w.child<QAbstractButton>("doneButton")->click();
    EXPECT_FALSE(w.model->advisor().isAIAdvicePresented());
    EXPECT_FALSE(w.router.currentSheet());
}

TEST(AIAdviceSheet, AFailureWithoutAnswerLeadsToTheSettingsAfterTheSheetCloses) {
    // An address where nothing listens: a port taken and given back.
    std::string nowhere;
    {
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        nowhere = gone.baseURL();
    }
    AdvisedWindow w(nowhere);
    w.ask();
    ASSERT_EQ(w.router.currentKind(), SheetContent::aiAdvice);
    ASSERT_TRUE(w.model->advisor().aiErrorMessage());
    EXPECT_TRUE(w.shows("failure"));
    EXPECT_FALSE(w.shows("answer"));
    EXPECT_EQ(w.text("failureMessage"), *w.model->advisor().aiErrorMessage());
    EXPECT_EQ(w.text("subtitle"), "Ollama · lokal");
    EXPECT_EQ(w.text("usage"), "KI-Empfehlungen sind nicht maßgeblich und können keine Dateien verändern.");
    auto* openSettings = w.child<QAbstractButton>("openSettingsButton");
    ASSERT_TRUE(openSettings);
    EXPECT_EQ(openSettings->text(), QStringLiteral("Einstellungen öffnen"));

    // The router's sheet at every presentation change: the advice sheet closes before the settings open.
    std::vector<std::optional<SheetContent>> kinds;
    QObject::connect(&w.model->advisor(), &AdvisorModel::presentationChanged, &w.window,
                     [&] { kinds.push_back(w.router.currentKind()); });
    QDialog* advice = w.router.currentSheet();
    openSettings->click();
    EXPECT_EQ(kinds, (std::vector<std::optional<SheetContent>>{std::nullopt, SheetContent::aiSettings}));
    EXPECT_FALSE(advice->isVisible());
    EXPECT_FALSE(w.model->advisor().isAIAdvicePresented());
    EXPECT_TRUE(w.model->advisor().isAISettingsPresented());
    ASSERT_TRUE(w.router.currentSheet());
    // The settings show the failure too.
    EXPECT_TRUE(w.router.currentSheet()->findChild<QWidget*>(QStringLiteral("warningLine"))->isVisible());
}

TEST(AIAdviceSheet, ARerunKeepsTheAnswerAndItsButtonDisabledUntilItEnds) {
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        const int call = calls++;
        if (call > 0) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ollamaAnswer(call == 0 ? "erste Antwort" : "zweite Antwort", "");
    });
    AdvisedWindow w(server.baseURL());
    w.ask();
    ASSERT_TRUE(w.sheet());
    auto* answer = w.child<MarkdownAdviceView>("answer");
    EXPECT_EQ(answer->toPlainText(), QStringLiteral("erste Antwort"));
    const int builds = answer->rebuildCount();

    auto* rerun = w.child<QAbstractButton>("rerunButton");
    rerun->click();
    EXPECT_TRUE(w.model->advisor().isRequestingAIAdvice());
    EXPECT_FALSE(rerun->isEnabled());
    EXPECT_TRUE(w.shows("answer"));
    EXPECT_EQ(answer->toPlainText(), QStringLiteral("erste Antwort"));
    EXPECT_EQ(answer->rebuildCount(), builds) << "unchanged text is not laid out again";
    // Meanwhile the answer is the earlier one, under the request's progress.
    EXPECT_TRUE(w.shows("noticeProgress"));
    EXPECT_FALSE(w.shows("noticeFailure"));
    EXPECT_EQ(w.text("earlierAnswer").rfind("Frühere Antwort vom ", 0), 0u) << w.text("earlierAnswer");
    rerun->click();

    release = true;
    ASSERT_TRUE(waitUntil([&] { return !w.model->advisor().isRequestingAIAdvice(); }));
    EXPECT_TRUE(rerun->isEnabled());
    EXPECT_EQ(answer->toPlainText(), QStringLiteral("zweite Antwort"));
    EXPECT_FALSE(w.shows("notice"));
    EXPECT_EQ(calls.load(), 2);
}

// After an answer, "Erneut ausführen" that ends in a rejection (in each shape a provider gives its words
// in) or a time-out shows that failure above the answer, which stays, labelled as the earlier one; the
// next answer stands alone again.
TEST(AIAdviceSheet, AFailureAfterAnAnswerStandsAboveItAndLabelsItEarlier) {
    const auto rejected = [](std::string body) {
        LoopbackReply reply;
        reply.status = 500;
        reply.body = std::move(body);
        return reply;
    };
    LoopbackReply silent;
    silent.mode = LoopbackReply::Mode::neverAnswer;
    struct Step {
        const char* what;
        LoopbackReply reply;
        std::string shown; // the answer's text, or words of the failure
        bool fails;
    };
    const std::vector<Step> steps = {
        {"an answer", ollamaAnswer("erste Antwort", ""), "erste Antwort", false},
        {"an error object", rejected(R"({"error": {"message": "überlastet"}})"), "(HTTP 500): überlastet", true},
        {"a second answer", ollamaAnswer("zweite Antwort", ""), "zweite Antwort", false},
        {"an error text", rejected(R"({"error": "model \"gemma3\" not found, try pulling it first"})"),
         "model \"gemma3\" not found, try pulling it first", true},
        {"a top-level message after a rejection", rejected(R"({"message": "Wartung"})"), "(HTTP 500): Wartung", true},
        {"no words", rejected(""), AIAdvisorClient::noDiagnosticMessage(), true},
        {"a third answer", ollamaAnswer("dritte Antwort", ""), "dritte Antwort", false},
        {"a time-out", silent, "Der KI-Provider ist nicht erreichbar: ", true},
    };
    std::atomic<std::size_t> call{0};
    LoopbackHttpServer server([&](const LoopbackRequest&) { return steps.at(call++).reply; });
    AdvisedWindow w(server.baseURL(), std::make_shared<test::ShortTimeoutHttpClient>(std::chrono::milliseconds(400)));
    w.ask();
    QString lastAnswer;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        if (i > 0) {
            auto* rerun = w.child<QAbstractButton>("rerunButton");
            ASSERT_TRUE(rerun);
            rerun->click();
            ASSERT_TRUE(waitUntil([&] { return !w.model->advisor().isRequestingAIAdvice(); }));
        }
        ASSERT_EQ(w.router.currentKind(), SheetContent::aiAdvice);
        ASSERT_TRUE(w.sheet());
        EXPECT_TRUE(w.shows("answer"));
        EXPECT_FALSE(w.shows("failure"));
        EXPECT_EQ(w.text("subtitle"), "Ollama · gemma3");
        if (step.fails) {
            EXPECT_EQ(w.child<MarkdownAdviceView>("answer")->toPlainText(), lastAnswer);
            ASSERT_TRUE(w.shows("noticeFailure"));
            EXPECT_FALSE(w.shows("noticeProgress"));
            const std::string message = w.text("noticeMessage");
            EXPECT_NE(message.find(step.shown), std::string::npos) << message;
            const AIAdviceResult& held = *w.model->advisor().aiAdvice();
            EXPECT_EQ(w.text("earlierAnswer"),
                      "Frühere Antwort vom " +
                          abbreviatedDateTime(held.createdAt, interfaceDateLocale()).toStdString());
            // Above the answer.
            EXPECT_LT(w.child<QWidget>("notice")->geometry().bottom(), w.child<QWidget>("answer")->geometry().top());
            auto* settings = w.child<QAbstractButton>("noticeSettingsButton");
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->text(), QStringLiteral("Einstellungen öffnen"));
        } else {
            EXPECT_FALSE(w.shows("notice"));
            lastAnswer = QString::fromStdString(step.shown);
            EXPECT_EQ(w.child<MarkdownAdviceView>("answer")->toPlainText(), lastAnswer);
        }
    }
    EXPECT_EQ(call.load(), steps.size());
}

TEST(AIAdviceSheet, WithoutAnswerOrErrorItShowsTheProgress) {
    test::WorkspaceFixture services;
    auto model = services.make();
    model->advisor().selectAIProvider(AIProviderKind::openAI);
    AIAdviceSheet sheet(model->advisor(), model->scanSession(), [] {});
    sheet.show();
    EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("progress"))->isVisible());
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("subtitle"))->text(), QStringLiteral("OpenAI · Schlüssel fehlt"));
    model->advisor().setIsRequestingAIAdvice(true);
    EXPECT_FALSE(sheet.findChild<QAbstractButton*>(QStringLiteral("rerunButton"))->isEnabled());
    model->advisor().setIsRequestingAIAdvice(false);
    EXPECT_TRUE(sheet.findChild<QAbstractButton*>(QStringLiteral("rerunButton"))->isEnabled());
}

// The sheet drawn alone in a scheme.
QImage rendered(QWidget& sheet, ColorScheme scheme) {
    applyColorScheme(&sheet, scheme);
    sheet.ensurePolished();
    QCoreApplication::processEvents();
    QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    sheet.render(&image);
    return image;
}

// Whether some pixel inside the widget's area of the sheet has the colour.
bool holdsColour(const QImage& image, const QWidget& sheet, const QWidget& part, const QColor& colour) {
    const QRect area(part.mapTo(&sheet, QPoint(0, 0)), part.size());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test::near(image.pixelColor(x, y), colour)) return true;
    return false;
}

TEST(AISheetsRender, GroundFooterAndSymbolsInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        test::WorkspaceFixture services;
        auto model = services.make();
        {
            AISettingsSheet sheet(model->advisor(), [] {});
            const QImage image = rendered(sheet, scheme);
            EXPECT_TRUE(test::near(image.pixelColor(4, 4), sheetBackground(scheme)));
            EXPECT_TRUE(test::near(image.pixelColor(4, sheet.height() - 4), sheetCardFill(scheme)));
            const auto* card = sheet.findChild<QWidget*>(QStringLiteral("providerCard"));
            ASSERT_TRUE(card);
            EXPECT_TRUE(holdsColour(image, sheet, *card, AppTheme::indigo())) << "the sparkles";
        }
        {
            model->advisor().selectAIProvider(AIProviderKind::openAI);
            model->advisor().setAIErrorMessage("Fehler");
            AISettingsSheet sheet(model->advisor(), [] {});
            const QImage image = rendered(sheet, scheme);
            EXPECT_EQ(image.size(), QSize(590, 530));
            const auto* warning = sheet.findChild<QWidget*>(QStringLiteral("warningLine"));
            EXPECT_TRUE(holdsColour(image, sheet, *warning, AppTheme::amber())) << "the warning";
        }
        {
            model->advisor().setAIErrorMessage(std::nullopt);
            AIAdviceResult result;
            result.provider = AIProviderKind::ollama;
            result.model = "gemma3";
            result.text = "Rat";
            model->advisor().setAIAdvice(result);
            AIAdviceSheet sheet(model->advisor(), model->scanSession(), [] {});
            const QImage image = rendered(sheet, scheme);
            EXPECT_EQ(image.size(), QSize(680, 560));
            EXPECT_TRUE(test::near(image.pixelColor(4, 4), sheetBackground(scheme)));
            EXPECT_TRUE(test::near(image.pixelColor(4, sheet.height() - 4), sheetCardFill(scheme)));
            // The answer area shows the ground through.
            EXPECT_TRUE(test::near(image.pixelColor(sheet.width() / 2, sheet.height() / 2), sheetBackground(scheme)));
            const auto* done = sheet.findChild<QWidget*>(QStringLiteral("doneButton"));
            EXPECT_TRUE(holdsColour(image, sheet, *done, AppTheme::indigo())) << "the prominent button";
        }
    }
}

} // namespace
} // namespace quorvane::app
