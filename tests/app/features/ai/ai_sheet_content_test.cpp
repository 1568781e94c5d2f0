/*
 * Checks the texts, flags and sizes that the AI settings and advice sheets show, without building
 * a widget. A test changes the AdvisorModel through its setters, or the settings before the model
 * is made, and then calls aiSettingsContent or aiAdviceContent, which derive a plain value from
 * the model's present state. Such a value does not follow later changes, so it has to be built
 * again after each step. Many steps build on the state left by earlier ones, so their order
 * matters. The last test covers how adviceLines splits an answer into lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/ai/ai_advice_content.h"
#include "app/features/ai/ai_settings_content.h"
#include "app/features/ai/markdown_advice.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {
namespace {

std::vector<AIProviderKind> kinds(const AISettingsContent& content) {
    std::vector<AIProviderKind> result;
    for (const AIProviderChoice& choice : content.providers) result.push_back(choice.kind);
    return result;
}

TEST(AISettingsContent, EachProviderShowsItsRowsAndHeight) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    // The reference names the model's own advisor, so changes made through model->advisor() below
    // are seen through it as well.
    AdvisorModel& advisor = model->advisor();

    const AISettingsContent off = aiSettingsContent(advisor);
    EXPECT_EQ(off.provider, AIProviderKind::disabled);
    EXPECT_TRUE(off.showsCard);
    EXPECT_FALSE(off.showsFields);
    EXPECT_FALSE(off.showsKeyField);
    EXPECT_EQ(off.height, 350);
    EXPECT_EQ(off.width, 590);
    EXPECT_EQ(off.cardSymbol, "sparkles");
    EXPECT_EQ(off.cardTitle, "KI bleibt optional");
    EXPECT_EQ(off.stepperTitle, "");
    // The order counts as well as the set, because the titles below are picked from providers by
    // index.
    EXPECT_EQ(kinds(off),
              (std::vector<AIProviderKind>{AIProviderKind::disabled, AIProviderKind::ollama, AIProviderKind::lmStudio,
                                           AIProviderKind::openAI, AIProviderKind::anthropic}));
    EXPECT_EQ(off.providers[0].title, "Aus");
    EXPECT_EQ(off.providers[2].title, "LM Studio");
    EXPECT_EQ(off.title, "KI-Berater");
    EXPECT_EQ(off.footerNote, "Die KI führt niemals Bereinigungen aus");

    // Ollama with its defaults untouched, then OpenAI: its defaults, the key rows without a key.
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    const AISettingsContent ollama = aiSettingsContent(advisor);
    EXPECT_FALSE(ollama.showsCard);
    EXPECT_TRUE(ollama.showsFields);
    EXPECT_FALSE(ollama.showsKeyField);
    EXPECT_EQ(ollama.height, 530);
    // No model was set by hand, so selecting a provider fills in its default. The next switch
    // replaces it with OpenAI's default in the same way.
    EXPECT_EQ(ollama.model, "gemma3");
    EXPECT_EQ(ollama.address, "http://127.0.0.1:11434");

    model->advisor().selectAIProvider(AIProviderKind::openAI);
    const AISettingsContent openAI = aiSettingsContent(advisor);
    EXPECT_EQ(openAI.model, "gpt-5.6-luna");
    EXPECT_EQ(openAI.address, *defaultBaseURL(AIProviderKind::openAI));
    EXPECT_TRUE(openAI.showsKeyField);
    EXPECT_EQ(openAI.keyFieldTitle, "API-Schlüssel");
    EXPECT_EQ(openAI.keyStatusText, "Kein Schlüssel gespeichert");
    EXPECT_EQ(openAI.keyStatusSymbol, "key");
    EXPECT_FALSE(openAI.showsRemoveKey);
    EXPECT_EQ(openAI.height, 530);

    // A stored key: the other title and status, and the remove button.
    fixture.settings->setFlag("ai.hasStoredKey.anthropic", true);
    model->advisor().selectAIProvider(AIProviderKind::anthropic);
    const AISettingsContent anthropic = aiSettingsContent(advisor);
    EXPECT_EQ(anthropic.keyFieldTitle, "Schlüssel gespeichert · leer lassen zum Behalten");
    EXPECT_EQ(anthropic.keyStatusText, "Im Schlüsselbund dieses Macs gespeichert");
    EXPECT_EQ(anthropic.keyStatusSymbol, "checkmark.shield.fill");
    EXPECT_TRUE(anthropic.showsRemoveKey);
    EXPECT_EQ(anthropic.removeKeyLabel, "Schlüssel entfernen");

    // A model the user typed survives a switch.
    model->advisor().setAIModel("mein-modell");
    // Unlike the untouched defaults above, which were replaced on each switch, this name differs
    // from the provider's default and is carried over.
    model->advisor().selectAIProvider(AIProviderKind::lmStudio);
    EXPECT_EQ(aiSettingsContent(advisor).model, "mein-modell");
    EXPECT_FALSE(aiSettingsContent(advisor).showsKeyField);

    model->advisor().selectAIProvider(AIProviderKind::disabled);
    EXPECT_EQ(aiSettingsContent(advisor).height, 350);
    EXPECT_TRUE(aiSettingsContent(advisor).showsCard);
}

TEST(AISettingsContent, StepperTitleBoundsAndNote) {
    struct Case {
        std::int64_t value;
        std::int64_t down, up;
        bool canDown, canUp;
        const char* title;
    };
    // A step is 100 and its result is held between 200 and 1200: 1150 goes up to 1200, not 1250,
    // and 250 goes down to 200, not 150. From 5000 both directions lead to 1200 and from 50 both
    // lead to 200. The two INT64 rows demand that the step does not overflow, which adding 100 to
    // INT64_MAX before limiting it would do.
    const std::vector<Case> cases = {
        {700, 600, 800, true, true, "Maximale Ausgabe: 700 Token"},
        {1150, 1050, 1200, true, true, "Maximale Ausgabe: 1150 Token"},
        {1200, 1100, 1200, true, false, "Maximale Ausgabe: 1200 Token"},
        {250, 200, 350, true, true, "Maximale Ausgabe: 250 Token"},
        {200, 200, 300, false, true, "Maximale Ausgabe: 200 Token"},
        // A stored value out of range shows as it is, in plain digits, and steps into the range.
        {5000, 1200, 1200, true, false, "Maximale Ausgabe: 5000 Token"},
        {50, 200, 200, false, true, "Maximale Ausgabe: 50 Token"},
        {INT64_MAX, 1200, 1200, true, false, nullptr},
        {INT64_MIN, 200, 200, false, true, nullptr},
    };
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The model keeps the number as given, even out of range; only stepping brings it back.
        // That is why the title can show 5000.
        model->advisor().setAIMaximumOutputTokens(c.value);
        const AISettingsContent content = aiSettingsContent(model->advisor());
        // The second argument gives the direction: false steps down and true steps up.
        EXPECT_EQ(steppedAITokens(c.value, false), c.down);
        EXPECT_EQ(steppedAITokens(c.value, true), c.up);
        EXPECT_EQ(content.canDecrementTokens, c.canDown);
        EXPECT_EQ(content.canIncrementTokens, c.canUp);
        // The two extreme rows have no title to compare; their steps and button states are still
        // checked.
        if (c.title) {
            EXPECT_EQ(content.stepperTitle, c.title);
        }
    }

    model->advisor().setAIIncludesPathHints(false);
    EXPECT_EQ(aiSettingsContent(model->advisor()).privacyNote,
              "Empfohlen: Nur aggregierte KPIs und bis zu 20 Elementnamen verlassen die App. Pfade, Dateiinhalte und "
              "der vollständige Baum bleiben lokal.");
    model->advisor().setAIIncludesPathHints(true);
    EXPECT_EQ(aiSettingsContent(model->advisor()).privacyNote,
              "Der Provider erhält bis zu 20 Elementnamen mit Pfadhinweisen. Dateiinhalte und der vollständige Baum "
              "bleiben lokal.");
    // The warning is optional and empty until an error is set, so the sheet can tell no error from
    // a text.
    EXPECT_FALSE(aiSettingsContent(model->advisor()).warning);
    model->advisor().setAIErrorMessage("kaputt");
    EXPECT_EQ(aiSettingsContent(model->advisor()).warning, "kaputt");
}

TEST(AISettingsContent, SwitchedOffTheCardStandsAloneAndTheErrorWaitsInTheModel) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    AdvisorModel& advisor = model->advisor();
    advisor.selectAIProvider(AIProviderKind::openAI);
    advisor.setAIErrorMessage("Kein API-Schlüssel hinterlegt.");
    EXPECT_EQ(aiSettingsContent(advisor).warning, "Kein API-Schlüssel hinterlegt.");

    // The short card shape has no room for the line, and the failure was the old provider's.
    advisor.selectAIProvider(AIProviderKind::disabled);
    const AISettingsContent off = aiSettingsContent(advisor);
    // The content leaves the message out while the provider is disabled; the model still holds it,
    // as the check on aiErrorMessage shows.
    EXPECT_FALSE(off.warning);
    EXPECT_EQ(off.height, kAISettingsSheetCardHeight);
    EXPECT_EQ(advisor.aiErrorMessage(), "Kein API-Schlüssel hinterlegt.");

    // Selecting a provider does not clear the error, so the OpenAI message shows up again under
    // Ollama.
    advisor.selectAIProvider(AIProviderKind::ollama);
    EXPECT_EQ(aiSettingsContent(advisor).warning, "Kein API-Schlüssel hinterlegt.");
}

TEST(AISettingsContent, TheShippedTableSaysWhereKeysLiveOnThisSystem) {
    // The built-in text names one vendor's keychain; the shipped table gives wording true for both
    // stores a key can land in here.
    const auto table = QVStrings::StringTable::load(QT_TESTCASE_SOURCEDIR "/resources/Localizable.json");
    // Stops the test when the table did not load, since the next line dereferences it.
    ASSERT_TRUE(table);
    // The scope has to be in place before the content is built below, as the texts are looked up
    // at that point.
    QVStrings::TableScope scope{*table};
    test::WorkspaceFixture fixture;
    // Written before make, so the model starts out with OpenAI and a stored key and no provider
    // has to be selected.
    fixture.settings->setText("ai.provider", "openai");
    fixture.settings->setFlag("ai.hasStoredKey.openai", true);
    auto model = fixture.make();
    const std::string status = aiSettingsContent(model->advisor()).keyStatusText;
    EXPECT_EQ(status, "Sicher gespeichert (Schlüsselbund der Sitzung oder geschützte Schlüsseldatei)");
}

TEST(AIAdviceContent, StatesFollowAnswerAndError) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    const AdvisorModel& advisor = model->advisor();

    AIAdviceContent content = aiAdviceContent(advisor);
    // With neither an answer nor an error the sheet shows progress, even though no request is
    // marked as running and a rerun is allowed.
    EXPECT_EQ(content.area, AIAdviceArea::progress);
    EXPECT_EQ(content.progressLabel, "Kompakte Analyse wird vorbereitet …");
    EXPECT_EQ(content.subtitle, "Ollama · lokal");
    EXPECT_EQ(content.usageText, "KI-Empfehlungen sind nicht maßgeblich und können keine Dateien verändern.");
    EXPECT_TRUE(content.canRerun);

    model->advisor().setAIErrorMessage("Verbindung abgelehnt");
    content = aiAdviceContent(advisor);
    EXPECT_EQ(content.area, AIAdviceArea::failure);
    EXPECT_EQ(content.failureTitle, "Berater nicht verfügbar");
    EXPECT_EQ(content.failureMessage, "Verbindung abgelehnt");
    EXPECT_EQ(content.openSettingsLabel, "Einstellungen öffnen");

    AIAdviceResult result;
    // Deliberately not the selected provider, which is still Ollama, so the subtitle shows which
    // of the two it is taken from.
    result.provider = AIProviderKind::anthropic;
    result.model = "claude-x";
    result.text = "# Fazit";
    result.usage.inputTokens = 1234;
    model->advisor().setAIAdvice(result);
    // A running request only blocks the rerun; the answer already there stays visible.
    model->advisor().setIsRequestingAIAdvice(true);
    content = aiAdviceContent(advisor);
    // The answer wins over the error, and its provider over the current one.
    EXPECT_EQ(content.area, AIAdviceArea::answer);
    EXPECT_EQ(content.answer, "# Fazit");
    EXPECT_EQ(content.subtitle, "Anthropic · claude-x");
    EXPECT_EQ(content.usageText, "Nutzung: 1234 Eingabe- · \u2014 Ausgabe-Token");
    EXPECT_FALSE(content.canRerun);

    // The fields are input tokens, then output tokens. A missing count shows as a dash and not as
    // 0, and large counts get no digit grouping.
    result.usage = {std::nullopt, 1234567};
    model->advisor().setAIAdvice(result);
    EXPECT_EQ(aiAdviceContent(advisor).usageText, "Nutzung: \u2014 Eingabe- · 1234567 Ausgabe-Token");
}

TEST(MarkdownAdvice, LinesKeepEmptyPiecesAndUnifyLineEnds) {
    struct Case {
        QString text;
        std::vector<QString> lines;
    };
    // Each line end separates two pieces, so n line ends give n + 1 lines. "a\r\n\r\nb\r\n" has
    // three and gives "a", an empty line, "b" and a final empty line; an empty text still gives
    // one empty line. Spaces are kept, not trimmed.
    const std::vector<Case> cases = {
        {QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("a\r\n\r\nb\r\n"), {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
        {QString(), {QString()}},
        // A lone carriage return is no line end.
        {QStringLiteral("a\rb"), {QStringLiteral("a\rb")}},
        {QStringLiteral("  "), {QStringLiteral("  ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // QString treats a null and an empty string as equal, so the QString() entries match empty
        // pieces of either kind.
        EXPECT_EQ(adviceLines(c.text), c.lines);
    }
}

} // namespace
} // namespace quorvane::app
