#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ai/ai_provider_kind.h"

namespace quorvane {

// The settings of one advice request. The token limit always lies within 200…1200.
class AIProviderConfiguration {
public:
    static constexpr std::int64_t minimumOutputTokens = 200;
    static constexpr std::int64_t maximumOutputTokens = 1200;

    // Stores the arguments unchanged, the token limit clamped into its range; never fails.
    AIProviderConfiguration(AIProviderKind provider, std::string model, std::string baseURL,
                            std::int64_t maxOutputTokens, bool includePathHints);

    AIProviderKind provider() const noexcept { return m_provider; }
    const std::string& model() const noexcept { return m_model; }
    const std::string& baseURL() const noexcept { return m_baseURL; }
    std::int64_t maxOutputTokens() const noexcept { return m_maxOutputTokens; }
    // The user's opt-in to send the root's full path and each finding's path hint.
    bool includePathHints() const noexcept { return m_includePathHints; }

    bool operator==(const AIProviderConfiguration&) const = default;

private:
    AIProviderKind m_provider;
    std::string m_model;
    std::string m_baseURL;
    std::int64_t m_maxOutputTokens;
    bool m_includePathHints;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::AIProviderConfiguration> {
    std::size_t operator()(const quorvane::AIProviderConfiguration& value) const noexcept;
};
