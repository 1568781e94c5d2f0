/*
 * Answers questions about an AI provider from its enumerator alone: its wire text, title, whether
 * it is local or needs a key, and its default model and address. The wire conversions share one
 * table of strings, and aiProviderKind wraps fromWire to turn its success flag into an optional.
 * The switches have no default label and are followed by a fallback return for a value outside the
 * enum.
 */
#include "engine/ai/ai_provider_kind.h"

#include <array>

#include "engine/support/wire_enum.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

// In the enum's declaration order, like kAll below: position 2 is "lm_studio" here and lmStudio
// there. A new provider needs its place in both.
constexpr std::array<std::string_view, 5> kRawValues{"disabled", "ollama", "lm_studio", "openai", "anthropic"};
constexpr std::array<AIProviderKind, 5> kAll{AIProviderKind::disabled, AIProviderKind::ollama, AIProviderKind::lmStudio,
                                             AIProviderKind::openAI, AIProviderKind::anthropic};

} // namespace

std::string_view toWire(AIProviderKind value) noexcept { return wireName(kRawValues, value); }

bool fromWire(std::string_view wire, AIProviderKind& value) noexcept { return wireCase(kRawValues, wire, value); }

std::optional<AIProviderKind> aiProviderKind(std::string_view rawValue) noexcept {
    // Starts out as `disabled`, the enumerator with value 0, so the result of fromWire has to be
    // checked or unknown text would pass for a provider switched off.
    AIProviderKind kind{};
    if (!fromWire(rawValue, kind)) {
        return std::nullopt;
    }
    return kind;
}

std::span<const AIProviderKind> allAIProviderKinds() noexcept { return kAll; }

std::string title(AIProviderKind kind) {
    switch (kind) {
    case AIProviderKind::disabled:
        return QVStrings::value("Aus");
    case AIProviderKind::ollama:
        return "Ollama";
    case AIProviderKind::lmStudio:
        return "LM Studio";
    case AIProviderKind::openAI:
        return "OpenAI";
    case AIProviderKind::anthropic:
        return "Anthropic";
    }
    return {};
}

bool isLocal(AIProviderKind kind) noexcept {
    return kind == AIProviderKind::ollama || kind == AIProviderKind::lmStudio;
}

// Not the plain opposite of isLocal: `disabled` is false in both.
bool requiresAPIKey(AIProviderKind kind) noexcept {
    return kind == AIProviderKind::openAI || kind == AIProviderKind::anthropic;
}

std::string_view defaultModel(AIProviderKind kind) noexcept {
    switch (kind) {
    case AIProviderKind::disabled:
        return "";
    case AIProviderKind::ollama:
        return "gemma3";
    case AIProviderKind::lmStudio:
        return "openai/gpt-oss-20b";
    case AIProviderKind::openAI:
        return "gpt-5.6-luna";
    case AIProviderKind::anthropic:
        return "claude-sonnet-5";
    }
    return "";
}

// Ollama's address has no "/v1" while the other three end in it, so a path appended to it has to
// allow for that.
std::optional<std::string> defaultBaseURL(AIProviderKind kind) {
    switch (kind) {
    case AIProviderKind::disabled:
        return std::nullopt;
    case AIProviderKind::ollama:
        return "http://127.0.0.1:11434";
    case AIProviderKind::lmStudio:
        return "http://127.0.0.1:1234/v1";
    case AIProviderKind::openAI:
        return "https://api.openai.com/v1";
    case AIProviderKind::anthropic:
        return "https://api.anthropic.com/v1";
    }
    return std::nullopt;
}

} // namespace quorvane
