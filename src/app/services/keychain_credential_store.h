#pragma once

#include <optional>
#include <string>

#include "app/services/credential_store.h"
#include "engine/ai/ai_provider_kind.h"

namespace quorvane::app {

// The AI providers' API keys, one item per provider (account = the provider's raw value). The
// preferred store is the Secret Service; only when there is none (no service on the session bus, no
// default collection) is the file credentials.json in the data folder used instead. A locked
// keyring is asked to unlock (the desktop's prompt); while it stays locked, reads, saves and deletes
// fail with KeychainError::locked and never turn to the file. A key in the file is newer than any
// in the Secret Service (a save into the service removes the file copy or fails), so a read prefers
// it and moves it into the service. Every operation is synchronous; failures throw KeychainError
// with the store's result code and the backend's message.
namespace KeychainCredentialStore {

std::optional<std::string> apiKey(AIProviderKind provider);
// White space and line breaks are trimmed at both ends; a key blank after trimming changes nothing,
// and one that still holds a control character throws KeychainError::invalidKey.
void saveAPIKey(const std::string& key, AIProviderKind provider);
// Removes the key from both stores, trying both whatever the first does; a key stored nowhere counts
// as removed, and a store that could not remove it (a locked keyring included) makes it fail.
void deleteAPIKey(AIProviderKind provider);
// Where keys are kept on this machine now; asks nothing and never prompts.
CredentialLocation keyLocation();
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
    std::optional<CredentialLocation> keyLocation() override;
};

} // namespace quorvane::app
