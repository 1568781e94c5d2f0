/*
 * Constructs and hashes the settings of an advice request; the constructor is the one place that
 * limits the token count, and the class has no setters that could change it later.
 */
#include "engine/ai/ai_provider_configuration.h"

#include <algorithm>

#include "engine/support/hash_combine.h"

namespace quorvane {

// Limits of 50, 800 and 5000 are stored as 200, 800 and 1200.
AIProviderConfiguration::AIProviderConfiguration(AIProviderKind provider, std::string model, std::string baseURL,
                                                 std::int64_t maxOutputTokens, bool includePathHints)
    : m_provider(provider), m_model(std::move(model)), m_baseURL(std::move(baseURL)),
      m_maxOutputTokens(std::clamp(maxOutputTokens, minimumOutputTokens, maximumOutputTokens)),
      m_includePathHints(includePathHints) {}

} // namespace quorvane

// Hashes the clamped limit, as == compares it: configurations made with 50 and 100 but otherwise
// alike are equal and share a hash.
std::size_t std::hash<quorvane::AIProviderConfiguration>::operator()(
    const quorvane::AIProviderConfiguration& value) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombine(seed, std::hash<quorvane::AIProviderKind>{}(value.provider()));
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.model()));
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.baseURL()));
    quorvane::hashCombine(seed, std::hash<std::int64_t>{}(value.maxOutputTokens()));
    quorvane::hashCombine(seed, std::hash<bool>{}(value.includePathHints()));
    return seed;
}
