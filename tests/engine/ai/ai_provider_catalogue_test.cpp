/*
 * Pins down the fixed facts about the AI providers and the rules of the configuration that picks
 * one. The catalogue tests hold a table with one row for each kind and compare it with the lookup
 * functions and the JSON encoding in both directions. The configuration tests cover the clamped
 * token limit, the unchanged text fields, and equality together with hashing. A changed default in
 * the engine has to be changed in the table as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "engine/ai/ai_provider_configuration.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/support/json.h"

using namespace quorvane;

TEST(AIProviderCatalogue, EveryKindHasTheFixedPropertiesInDeclarationOrder) {
    // The rows stand in the order in which allAIProviderKinds() returns the kinds, because they
    // are compared by index.
    const struct {
        AIProviderKind kind;
        const char* raw;
        const char* title;
        bool local;
        bool key;
        const char* model;
        std::optional<std::string> baseURL;
    } table[] = {
        {AIProviderKind::disabled, "disabled", "Aus", false, false, "", std::nullopt},
        {AIProviderKind::ollama, "ollama", "Ollama", true, false, "gemma3", "http://127.0.0.1:11434"},
        {AIProviderKind::lmStudio, "lm_studio", "LM Studio", true, false, "openai/gpt-oss-20b",
         "http://127.0.0.1:1234/v1"},
        {AIProviderKind::openAI, "openai", "OpenAI", false, true, "gpt-5.6-luna", "https://api.openai.com/v1"},
        {AIProviderKind::anthropic, "anthropic", "Anthropic", false, true, "claude-sonnet-5",
         "https://api.anthropic.com/v1"},
    };
    const auto all = allAIProviderKinds();
    // A new kind without a row stops the test here, before the loop could read past the end of the
    // table.
    ASSERT_EQ(all.size(), std::size(table));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.kind);
        EXPECT_EQ(toWire(row.kind), row.raw);
        EXPECT_EQ(aiProviderKind(row.raw), row.kind);
        EXPECT_EQ(title(row.kind), row.title);
        EXPECT_EQ(isLocal(row.kind), row.local);
        EXPECT_EQ(requiresAPIKey(row.kind), row.key);
        EXPECT_EQ(defaultModel(row.kind), row.model);
        // The disabled kind has no address at all, which is not the same as an empty one.
        EXPECT_EQ(defaultBaseURL(row.kind), row.baseURL);
        EXPECT_EQ(encodeJson(row.kind), Json(row.raw));
        EXPECT_EQ(decodeJson<AIProviderKind>(Json(row.raw)), row.kind);
    }
}

TEST(AIProviderCatalogue, AnyOtherRawValueIsNoKindAndFailsDecoding) {
    // Matching is exact: a title, another case or a trailing space is not accepted in place of the
    // raw value.
    for (const char* text : {"LM Studio", "OpenAI", "", "ollama ", "Disabled"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(aiProviderKind(text), std::nullopt);
        EXPECT_THROW((void)decodeJson<AIProviderKind>(Json(text)), JsonError);
    }
    // A JSON value of the wrong type fails with the same error as an unknown text.
    EXPECT_THROW((void)decodeJson<AIProviderKind>(Json(1)), JsonError);
}

TEST(AIProviderConfiguration, TheTokenLimitIsClampedTo200Through1200) {
    // Both limits belong to the range, so the neighbours matter: 199 becomes 200 and 1201 becomes
    // 1200, while 200 and 1200 stay.
    const struct {
        std::int64_t given;
        std::int64_t stored;
    } cases[] = {{-5, 200}, {0, 200}, {199, 200}, {200, 200}, {640, 640}, {1200, 1200}, {1201, 1200}, {100000, 1200}};
    for (const auto& c : cases) {
        const AIProviderConfiguration configuration(AIProviderKind::ollama, "m", "http://x", c.given, false);
        EXPECT_EQ(configuration.maxOutputTokens(), c.stored) << c.given;
    }
}

TEST(AIProviderConfiguration, StoresItsFieldsUnchangedAndComparesThemAll) {
    // The spaces and the trailing slash are there to show that the constructor neither trims nor
    // normalises.
    const AIProviderConfiguration a(AIProviderKind::openAI, " model ", " https://host/v1/ ", 500, false);
    EXPECT_EQ(a.provider(), AIProviderKind::openAI);
    EXPECT_EQ(a.model(), " model ");
    EXPECT_EQ(a.baseURL(), " https://host/v1/ ");
    EXPECT_FALSE(a.includePathHints());

    const AIProviderConfiguration withHints(AIProviderKind::openAI, " model ", " https://host/v1/ ", 500, true);
    EXPECT_NE(a, withHints);
    EXPECT_EQ(a, AIProviderConfiguration(AIProviderKind::openAI, " model ", " https://host/v1/ ", 500, false));
    // Limits that clamp to the same value make equal configurations.
    EXPECT_EQ(AIProviderConfiguration(AIProviderKind::ollama, "", "", 5, false),
              AIProviderConfiguration(AIProviderKind::ollama, "", "", 199, false));
    // Inserting "a" twice keeps one element, which needs equal configurations to have equal
    // hashes; the one with path hints stays separate.
    const std::unordered_set<AIProviderConfiguration> set{a, withHints, a};
    EXPECT_EQ(set.size(), 2u);
}
