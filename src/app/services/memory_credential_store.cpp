/*
 * Keeps API keys in a map by provider; each operation first throws the configured failure, if one
 * is set, so the map stays untouched.
 */
#include "app/services/memory_credential_store.h"

#include "engine/support/unicode.h"

namespace quorvane::app {

void MemoryCredentialStore::throwIfFailing() const {
    if (m_failure) throw KeychainError::status(*m_failure);
}

std::optional<std::string> MemoryCredentialStore::apiKey(AIProviderKind provider) {
    throwIfFailing();
    const auto found = m_keys.find(provider);
    if (found == m_keys.end()) return std::nullopt;
    return found->second;
}

void MemoryCredentialStore::saveAPIKey(const std::string& key, AIProviderKind provider) {
    throwIfFailing();
    std::string value = unicode::trimmedUnicodeSpace(key);
    // A blank key returns here, leaving any key saved earlier in place.
    if (value.empty()) return;
    if (apiKeyHasControlCharacter(value)) throw KeychainError::invalidKey();
    m_keys[provider] = std::move(value);
}

void MemoryCredentialStore::deleteAPIKey(AIProviderKind provider) {
    throwIfFailing();
    // Erasing a provider without a key does nothing, so repeated deletes succeed.
    m_keys.erase(provider);
}

} // namespace quorvane::app
