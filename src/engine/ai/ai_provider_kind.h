#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// The AI providers the advisor can ask. The wire string is the raw value, the stable identifier
// under which settings and stored API keys refer to a provider.
enum class AIProviderKind { disabled, ollama, lmStudio, openAI, anthropic };

std::string_view toWire(AIProviderKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, AIProviderKind& value) noexcept;
// The kind for one of the raw values; absent for any other text.
std::optional<AIProviderKind> aiProviderKind(std::string_view rawValue) noexcept;
// Every case in declaration order.
std::span<const AIProviderKind> allAIProviderKinds() noexcept;

// The display title; only `disabled` is localised.
std::string title(AIProviderKind kind);
bool isLocal(AIProviderKind kind) noexcept;
bool requiresAPIKey(AIProviderKind kind) noexcept;
// Sent to the provider unchanged when it is the configured model; empty for `disabled`.
std::string_view defaultModel(AIProviderKind kind) noexcept;
// Absent for `disabled`.
std::optional<std::string> defaultBaseURL(AIProviderKind kind);

} // namespace quorvane

template <>
struct std::hash<quorvane::AIProviderKind> {
    std::size_t operator()(quorvane::AIProviderKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
