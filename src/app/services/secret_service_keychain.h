#pragma once

#include <memory>
#include <string>

#include "app/services/keychain_backend.h"

namespace quorvane::app {

// The preferred store: the desktop's Secret Service, one item per account in its default
// collection with the attributes service and account. The first call opens its own service object,
// kept until this object goes away, and stops a vanishing session bus from ending the process.
// Unavailable (missingEntitlement): no session bus, no Secret Service on it, or no default
// collection. A locked default collection is no reason to use another store: the first call asks
// the Secret Service to unlock it (the desktop shows its own prompt), at most once per object, and
// while it stays locked every call answers locked.
class SecretServiceKeychain final : public KeychainBackend {
public:
    // What the store is, found without unlocking or prompting.
    enum class State { available, locked, unavailable };
    SecretServiceKeychain();
    ~SecretServiceKeychain() override;
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    KeychainStatus update(const std::string& account, const std::string& value) override;
    KeychainStatus add(const std::string& account, const std::string& label, const std::string& value) override;
    KeychainStatus copy(const std::string& account, std::string& value) override;
    KeychainStatus remove(const std::string& account) override;

    State state();

private:
    struct Connection;
    // The open, unlocked connection, or the status that says why there is none. With `unlock`, a
    // locked collection is offered to the Secret Service's unlock once.
    KeychainStatus connect(bool unlock = true);

    std::unique_ptr<Connection> m_connection;
    bool m_unlockTried = false;
};

} // namespace quorvane::app
