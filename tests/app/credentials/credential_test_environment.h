#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_tree.h"

namespace quorvane::test {

// The session bus of the test program, started on first use and ended with the program. No service
// is started on demand on it.
std::string testBusAddress();

// A private home for one test: HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into a temporary tree,
// so no real user data is touched, and DBUS_SESSION_BUS_ADDRESS names the test bus, where no Secret
// Service runs until a SecretServiceSession starts one. The previous values come back when the
// object goes away.
class CredentialEnvironment {
public:
    CredentialEnvironment();
    ~CredentialEnvironment();
    CredentialEnvironment(const CredentialEnvironment&) = delete;
    CredentialEnvironment& operator=(const CredentialEnvironment&) = delete;

    TempTree& tree() { return m_tree; }
    // The folder and the file of the fallback store.
    std::string dataFolder() const;
    std::string credentialFile() const;
    // A session bus address where nothing listens.
    std::string nowhereAddress() const;
    void setBusAddress(const std::string& address);

private:
    TempTree m_tree;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// An unlocked keyring daemon of its own on the test bus, offering the Secret Service with a fresh
// login collection in the environment's home; it ends with the object.
class SecretServiceSession {
public:
    explicit SecretServiceSession(CredentialEnvironment& environment);
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    struct Item {
        std::string label;
        std::string account;
        std::string secret;
    };
    // Every item of the credential service in the Secret Service, read directly through libsecret.
    std::vector<Item> items() const;
    // Locks every collection, as a desktop does when the screen locks.
    void lockCollections() const;

private:
    void stop();

    pid_t m_keyringPid = -1;
};

// Runs the built program with the arguments, on the given session bus address when one is given;
// its standard output and exit status.
struct ProgramRun {
    std::string output;
    int exitStatus = -1;
};
ProgramRun runProgram(const std::string& arguments, const std::string& busAddress = {});

std::string readFile(const std::string& path);

} // namespace quorvane::test
