#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/ai/ai_provider_kind.h"
#include "engine/ai/api_key.h"
#include "engine/support/error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// A failed access to a credential store, carrying the store's result code (the keychain codes:
// -50 parameter, -25300 not found, -34018 unavailable, -26275 decode, -2070 internal, -25308 locked).
// The description says the cause in German; the backend's own words (a D-Bus error, the system's
// text) are only the library detail, for the log.
class KeychainError : public Error {
public:
    enum class Kind { status, invalidKey, locked };

    // What a locked keyring kept from happening.
    enum class LockedOperation { read, save, remove };

    static KeychainError status(std::int32_t code, const std::string& germanCause = {},
                                const std::string& backendDetail = {}) {
        const std::string cause =
            germanCause.empty() ? QVStrings::text("Unbekannter Schlüsselbundfehler", "Unbekannter Schlüsselbundfehler")
                                : germanCause;
        return KeychainError(Kind::status, code,
                             QVStrings::format("keychain.error", "Schlüsselbundfehler: %@", {cause}), backendDetail);
    }

    // A key with a control character in it: it could not travel in a request header.
    static KeychainError invalidKey() { return KeychainError(Kind::invalidKey, -50, invalidAPIKeyDescription()); }

    // The keyring is there but locked and was not unlocked; nothing went to another store instead.
    static KeychainError locked(LockedOperation operation) {
        const char* text = nullptr;
        switch (operation) {
        case LockedOperation::read:
            text = "Der Schlüsselbund ist gesperrt. Bitte entsperren und erneut versuchen.";
            break;
        case LockedOperation::save:
            text = "Der Schlüsselbund ist gesperrt. Der Schlüssel wurde nicht gespeichert; bitte entsperren und "
                   "erneut speichern.";
            break;
        case LockedOperation::remove:
            text = "Der Schlüsselbund ist gesperrt. Der Schlüssel wurde nicht aus dem Schlüsselbund entfernt; bitte "
                   "entsperren und erneut versuchen.";
            break;
        }
        return KeychainError(Kind::locked, -25308, QVStrings::value(text));
    }

    Kind kind() const noexcept { return m_kind; }
    std::int32_t code() const noexcept { return m_code; }

private:
    KeychainError(Kind kind, std::int32_t code, std::string description, std::string backendDetail = {})
        : Error(std::move(description), std::move(backendDetail)), m_kind(kind), m_code(code) {}
    Kind m_kind;
    std::int32_t m_code;
};

// Where this machine keeps the keys, for the settings to show.
enum class CredentialLocation {
    secretService,       // the session's keyring
    lockedSecretService, // the session's keyring, locked at the moment
    file,                // credentials.json in the data folder: there is no keyring
};

// The German text a settings screen shows for the location.
inline std::string credentialLocationDescription(CredentialLocation location) {
    switch (location) {
    case CredentialLocation::secretService:
        return QVStrings::value("Im Schlüsselbund der Sitzung (Secret Service)");
    case CredentialLocation::lockedSecretService:
        return QVStrings::value("Im Schlüsselbund der Sitzung (Secret Service), zurzeit gesperrt");
    case CredentialLocation::file:
        return QVStrings::value("In der Datei credentials.json im Datenordner (kein Schlüsselbund verfügbar)");
    }
    return {};
}

// Where the AI providers' API keys are kept. The application uses the Secret Service store (with
// its file fallback); tests use an in-memory fake. Every operation is synchronous and may throw
// KeychainError. A key never reaches settings, logs or standard output.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored key of the provider; absent when none is stored.
    virtual std::optional<std::string> apiKey(AIProviderKind provider) = 0;
    // Stores the key with white space and line breaks trimmed at both ends; a key that is blank
    // after trimming changes nothing, one that still holds a control character throws invalidKey.
    virtual void saveAPIKey(const std::string& key, AIProviderKind provider) = 0;
    // Removes the provider's key; succeeds when none is stored.
    virtual void deleteAPIKey(AIProviderKind provider) = 0;
    // Where keys are kept, found without prompting; absent when the store cannot tell.
    virtual std::optional<CredentialLocation> keyLocation() { return std::nullopt; }
};

} // namespace quorvane::app
