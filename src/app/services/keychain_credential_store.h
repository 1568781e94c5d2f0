#pragma once

#include <optional>
#include <string>

#include "app/services/credential_store.h"
#include "engine/ai/ai_provider_kind.h"

namespace quorvane::app {

// The AI providers' API keys, one item per provider (account = the provider's raw value). The
// preferred store is the Secret Service; when it is unavailable (no service on the session bus, or
// its default collection locked), the file credentials.json in the data folder is used instead. A
// key found only in the file moves into the Secret Service on its first read; a save into the
// Secret Service removes any file copy. Every operation is synchronous; failures throw
// KeychainError with the store's result code and the backend's message.
namespace KeychainCredentialStore {

std::optional<std::string> apiKey(AIProviderKind provider);
// White space and line breaks are trimmed at both ends; a key blank after trimming changes nothing,
// and one that still holds a control character throws KeychainError::invalidKey.
void saveAPIKey(const std::string& key, AIProviderKind provider);
// Removes the key from both stores; a key stored nowhere counts as removed.
void deleteAPIKey(AIProviderKind provider);
// Writes, reads back and deletes a test item in each store: two lines, the first on the Secret
// Service ("data-protection: …"), the second on the file ("login-keychain: …"). Never throws and
// never shows a key.
std::string selfTestReport();

} // namespace KeychainCredentialStore

// The CredentialStore of the application, over KeychainCredentialStore.
class SystemCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> apiKey(AIProviderKind provider) override;
    void saveAPIKey(const std::string& key, AIProviderKind provider) override;
    void deleteAPIKey(AIProviderKind provider) override;
};

} // namespace quorvane::app
