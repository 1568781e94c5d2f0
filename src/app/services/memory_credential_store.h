#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/services/credential_store.h"

namespace quorvane::app {

// API keys held in memory, for tests and previews. failNextWith makes every following operation
// throw KeychainError with the code until cleared, so callers' failure paths can be driven.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> apiKey(AIProviderKind provider) override;
    void saveAPIKey(const std::string& key, AIProviderKind provider) override;
    void deleteAPIKey(AIProviderKind provider) override;

    void failWith(std::optional<std::int32_t> code) { m_failure = code; }

private:
    void throwIfFailing() const;

    std::map<AIProviderKind, std::string> m_keys;
    std::optional<std::int32_t> m_failure;
};

} // namespace quorvane::app
