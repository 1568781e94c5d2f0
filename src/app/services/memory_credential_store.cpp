#include "app/services/memory_credential_store.h"

namespace quorvane::app {

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isTrimmed(text[first])) ++first;
    while (last > first && isTrimmed(text[last - 1])) --last;
    return text.substr(first, last - first);
}

} // namespace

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
    std::string value = trimmed(key);
    if (value.empty()) return;
    m_keys[provider] = std::move(value);
}

void MemoryCredentialStore::deleteAPIKey(AIProviderKind provider) {
    throwIfFailing();
    m_keys.erase(provider);
}

} // namespace quorvane::app
