#pragma once

#include <memory>
#include <string>

#include "app/services/keychain_backend.h"

namespace quorvane::app {

// The preferred store: the desktop's Secret Service, one item per account in its default
// collection with the attributes service and account. The first call opens its own service object,
// kept until this object goes away, and stops a vanishing session bus from ending the process.
// Unavailable (missingEntitlement): no session bus, no Secret
// Service on it, no default collection, or a default collection that is locked and would need a
// prompt to open; nothing here ever prompts.
class SecretServiceKeychain final : public KeychainBackend {
public:
    SecretServiceKeychain();
    ~SecretServiceKeychain() override;
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    KeychainStatus update(const std::string& account, const std::string& value) override;
    KeychainStatus add(const std::string& account, const std::string& label, const std::string& value) override;
    KeychainStatus copy(const std::string& account, std::string& value) override;
    KeychainStatus remove(const std::string& account) override;

private:
    struct Connection;
    // The open connection, or the status that says why there is none.
    KeychainStatus connect();

    std::unique_ptr<Connection> m_connection;
};

} // namespace quorvane::app
