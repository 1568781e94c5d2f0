/*
 * Keeps one API key per provider in the Secret Service or, where there is none, in a credentials
 * file. The helpers reduce backend codes to four outcomes, and only Unavailable lets a save go on
 * to the file; a Failure ends it. Reading starts with the file and saving with the service, and
 * the two orders depend on each other: a save into the service has to remove the file copy, or the
 * old key would win the next read. Operations build their backends afresh, so nothing is
 * remembered between calls, and failures leave as KeychainError through raise().
 */
#include "app/services/keychain_credential_store.h"

#include <array>
#include <memory>
#include <random>
#include <string_view>
#include <variant>

#include "app/services/credential_file.h"
#include "app/services/keychain_backend.h"
#include "app/services/secret_service_keychain.h"
#include "engine/support/unicode.h"

namespace quorvane::app {

namespace {

// The outcome of one item access.
struct Success {
    // Filled by copyKey alone; after a write it is empty, so only a read's Success may be
    // dereferenced.
    std::optional<std::string> text;
};
// Everything that is neither a missing item nor a missing store, a locked store included.
struct Failure {
    KeychainStatus status;
};
struct NotFound {};
struct Unavailable {};
using KeychainResult = std::variant<Success, Failure, NotFound, Unavailable>;

// A rejected parameter counts like a missing store, so a save answered with `param` goes on to the
// file instead of failing.
bool isUnavailable(std::int32_t code) {
    return code == KeychainCode::missingEntitlement || code == KeychainCode::param;
}

// The two stores of one operation. The Secret Service connection is opened on first use and closed
// when the operation ends; the file is read afresh on every access.
struct Keychains {
    // `dataProtection` is the Secret Service and `login` the file; the bool passed through the
    // helpers picks between them, true meaning the service.
    SecretServiceKeychain dataProtection;
    CredentialFile login;

    KeychainBackend& backend(bool useDataProtection) {
        // The two members have different types, so one is cast to the shared base to give the
        // conditional a common type.
        return useDataProtection ? static_cast<KeychainBackend&>(dataProtection) : login;
    }
};

// An account that names no provider, such as the self-test's, is shown as it stands.
std::string labelFor(const std::string& account) {
    const std::optional<AIProviderKind> provider = aiProviderKind(account);
    return "Quorvane: " + (provider ? title(*provider) : account);
}

// Tries to replace first and adds only when the update finds no item, so an existing item is not
// doubled. Any other failure, a locked store included, returns before the add.
KeychainResult upsertKey(Keychains& keychains, const std::string& value, const std::string& account,
                         bool dataProtection) {
    KeychainBackend& backend = keychains.backend(dataProtection);
    const KeychainStatus updated = backend.update(account, value);
    if (updated.code == KeychainCode::success) {
        return Success{};
    }
    if (isUnavailable(updated.code)) {
        return Unavailable{};
    }
    if (updated.code != KeychainCode::itemNotFound) {
        return Failure{updated};
    }
    const KeychainStatus added = backend.add(account, labelFor(account), value);
    if (added.code == KeychainCode::success) {
        return Success{};
    }
    if (added.code == KeychainCode::itemNotFound) {
        return NotFound{};
    }
    if (isUnavailable(added.code)) {
        return Unavailable{};
    }
    return Failure{added};
}

// Strict check of a whole byte string; an empty one passes. The lead byte gives the length and the
// first bits, and each following byte adds six more. For E2 82 AC the lead gives 2, then 0x82,
// then 0x20AC, which is at least 0x800 and so valid for three bytes.
bool isUTF8(const std::string& bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off at the end is refused here, which also keeps the loop below inside
        // the string.
        if (index + length > bytes.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[index + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Indexed by sequence length, the first two places being fillers. It refuses overlong
        // forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach. Surrogates and
        // values above 0x10FFFF are refused as well.
        static constexpr std::array<std::uint32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

// Backends hand back raw bytes, so the text check happens here, once for both stores. Bytes that
// fail it become a Failure with the decode code, not a missing key.
KeychainResult copyKey(Keychains& keychains, const std::string& account, bool dataProtection) {
    std::string bytes;
    const KeychainStatus status = keychains.backend(dataProtection).copy(account, bytes);
    if (status.code == KeychainCode::success) {
        if (!isUTF8(bytes)) {
            return Failure{{KeychainCode::decode, {}, {}}};
        }
        return Success{std::move(bytes)};
    }
    if (isUnavailable(status.code)) {
        return Unavailable{};
    }
    if (status.code == KeychainCode::itemNotFound) {
        return NotFound{};
    }
    return Failure{status};
}

// Returns the plain status, because the callers differ in which codes they let pass.
KeychainStatus deleteKey(Keychains& keychains, const std::string& account, bool dataProtection) {
    return keychains.backend(dataProtection).remove(account);
}

// The German cause of a code the store reports itself, where no backend named one.
std::string ownCause(std::int32_t code) {
    switch (code) {
    case KeychainCode::decode:
        return QVStrings::text("keychain.cause.not_text", "Der gespeicherte Schlüssel ist kein gültiger Text");
    case KeychainCode::missingEntitlement:
        return QVStrings::text("keychain.cause.no_store", "Es ist kein Speicher für Schlüssel verfügbar");
    case KeychainCode::internalComponent:
        return QVStrings::text("keychain.cause.not_kept", "Der Schlüssel wurde nicht gespeichert");
    default:
        return {};
    }
}

[[noreturn]] void raise(const KeychainStatus& status,
                        KeychainError::LockedOperation operation = KeychainError::LockedOperation::read) {
    // A locked store gets an error of its own that carries the attempted operation; all other
    // codes share the general form. There the backend's cause goes before the store's own, and a
    // code known to neither leaves the cause empty.
    if (status.code == KeychainCode::locked) {
        throw KeychainError::locked(operation);
    }
    throw KeychainError::status(status.code, status.cause.empty() ? ownCause(status.code) : status.cause,
                                status.message);
}

[[noreturn]] void raise(std::int32_t code) { raise(KeychainStatus{code, {}, {}}); }

// Eight random hex digits, as in "selftest-0A1B2C3D", keep the test's item apart from the accounts
// real keys are filed under.
std::string selfTestAccount() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string account = "selftest-";
    for (int i = 0; i < 8; ++i) {
        account += "0123456789ABCDEF"[digit(device)];
    }
    return account;
}

// Writes, reads back and compares, then deletes. A write that succeeded is followed by the delete
// whatever the read gave, so the item is not left behind on a bad read.
std::string dataProtectionLine(Keychains& keychains, const std::string& account, const std::string& value) {
    const KeychainResult written = upsertKey(keychains, value, account, true);
    if (std::holds_alternative<Success>(written)) {
        const KeychainResult read = copyKey(keychains, account, true);
        std::string line;
        if (const auto* success = std::get_if<Success>(&read)) {
            line = success->text == value ? "data-protection: WRITE+READ OK (promptfrei)"
                                          : "data-protection: READ lieferte falschen Wert";
        } else if (const auto* failure = std::get_if<Failure>(&read)) {
            line = "data-protection: READ Fehler " + std::to_string(failure->status.code);
        } else if (std::holds_alternative<NotFound>(read)) {
            line = "data-protection: WRITE OK, READ not found";
        } else {
            line = "data-protection: READ unavailable nach WRITE";
        }
        deleteKey(keychains, account, true);
        return line;
    }
    if (const auto* failure = std::get_if<Failure>(&written)) {
        return "data-protection: WRITE Fehler " + std::to_string(failure->status.code);
    }
    if (std::holds_alternative<Unavailable>(written)) {
        return "data-protection: NICHT VERFÜGBAR (kein Secret Service ohne Rückfrage) → Fallback credentials.json";
    }
    return "data-protection: unerwartetes notFound beim WRITE";
}

// Covers the file with the same account and value, but without reading back. NotFound and
// Unavailable share the last line.
std::string loginLine(Keychains& keychains, const std::string& account, const std::string& value) {
    const KeychainResult written = upsertKey(keychains, value, account, false);
    if (std::holds_alternative<Success>(written)) {
        deleteKey(keychains, account, false);
        return "login-keychain: WRITE+DELETE OK";
    }
    if (const auto* failure = std::get_if<Failure>(&written)) {
        return "login-keychain: Fehler " + std::to_string(failure->status.code);
    }
    return "login-keychain: unerwarteter Zustand";
}

} // namespace

namespace KeychainCredentialStore {

std::optional<std::string> apiKey(AIProviderKind provider) {
    const std::string account(toWire(provider));
    Keychains keychains;
    // A key in the file was saved after any copy in the Secret Service: a save into the service
    // removes the file copy (and fails when it cannot), so a file key exists only where the service
    // was missing when it was saved. It wins, and moves into the service when it can.
    std::optional<KeychainStatus> fileFailure;
    KeychainResult fromFile = copyKey(keychains, account, false);
    if (auto* success = std::get_if<Success>(&fromFile)) {
        // The file copy goes only after the service has taken the key. If the service is locked or
        // missing, the upsert gives no Success, the file stays as it is and the key is returned
        // all the same.
        if (std::holds_alternative<Success>(upsertKey(keychains, *success->text, account, true))) {
            deleteKey(keychains, account, false);
        }
        return success->text;
    }
    if (auto* failure = std::get_if<Failure>(&fromFile)) {
        fileFailure = failure->status; // reported only when the service has no key either
    }
    KeychainResult result = copyKey(keychains, account, true);
    if (auto* success = std::get_if<Success>(&result)) {
        return success->text;
    }
    // A failure of the service is raised ahead of one kept from the file. A service that is merely
    // missing or has no key falls through to the file's failure.
    if (auto* failure = std::get_if<Failure>(&result)) {
        raise(failure->status, KeychainError::LockedOperation::read);
    }
    if (fileFailure) {
        raise(*fileFailure, KeychainError::LockedOperation::read);
    }
    // Neither store has a key and the file reported no failure; a missing service ends here too,
    // since that is no error for a reader.
    return std::nullopt;
}

void saveAPIKey(const std::string& key, AIProviderKind provider) {
    const std::string value = unicode::trimmedUnicodeSpace(key);
    // A blank key changes nothing: a stored key stays, and removing it is left to deleteAPIKey.
    if (value.empty()) {
        return;
    }
    // Checked after trimming, so only characters that would really be stored can refuse the key.
    if (apiKeyHasControlCharacter(value)) {
        throw KeychainError::invalidKey();
    }
    const std::string account(toWire(provider));
    Keychains keychains;
    const KeychainResult stored = upsertKey(keychains, value, account, true);
    if (std::holds_alternative<Success>(stored)) {
        // A stale file copy would win the next read: it must go, or the save is reported as failed.
        // (A file that cannot be read yields no key, so only a readable copy that stayed counts.)
        const KeychainStatus removed = deleteKey(keychains, account, false);
        // The conditions run left to right, so the file is read again only after a delete that
        // failed for a real reason. A missing item or a missing store means there is no copy to
        // worry about.
        if (removed.code != KeychainCode::success && removed.code != KeychainCode::itemNotFound &&
            !isUnavailable(removed.code) && std::holds_alternative<Success>(copyKey(keychains, account, false))) {
            raise(removed, KeychainError::LockedOperation::save);
        }
        return;
    }
    if (const auto* failure = std::get_if<Failure>(&stored)) {
        // A locked keyring included: the key never goes to the file behind the user's back.
        raise(failure->status, KeychainError::LockedOperation::save);
    }
    // The add itself reported a missing item, so nothing was stored; this must not pass for a
    // save.
    if (std::holds_alternative<NotFound>(stored)) {
        raise(KeychainCode::internalComponent);
    }
    // No Secret Service at all: the file keeps the key.
    const KeychainResult fallback = upsertKey(keychains, value, account, false);
    if (std::holds_alternative<Success>(fallback)) {
        return;
    }
    if (const auto* failure = std::get_if<Failure>(&fallback)) {
        raise(failure->status, KeychainError::LockedOperation::save);
    }
    // Only NotFound and Unavailable from the file are left, and either means that no store holds
    // the new key.
    raise(KeychainCode::internalComponent);
}

void deleteAPIKey(AIProviderKind provider) {
    const std::string account(toWire(provider));
    Keychains keychains;
    // Both stores are always tried; the first failure is reported once both have been.
    std::optional<KeychainStatus> firstFailure;
    for (const bool dataProtection : {true, false}) {
        const KeychainStatus status = deleteKey(keychains, account, dataProtection);
        // A missing item or an absent store counts as already deleted, so deleting twice raises
        // nothing. Since the service is tried first, its failure is the one kept when both fail.
        if (status.code != KeychainCode::success && !isUnavailable(status.code) &&
            status.code != KeychainCode::itemNotFound && !firstFailure) {
            firstFailure = status;
        }
    }
    if (firstFailure) {
        raise(*firstFailure, KeychainError::LockedOperation::remove);
    }
}

// Judges by the service's state alone and does not look for a key: it names the store a save would
// turn to now, while an older key may still lie in the file. Locked is told apart because a save
// then fails instead of using the file.
CredentialLocation keyLocation() {
    SecretServiceKeychain service;
    switch (service.state()) {
    case SecretServiceKeychain::State::available:
        return CredentialLocation::secretService;
    case SecretServiceKeychain::State::locked:
        return CredentialLocation::lockedSecretService;
    case SecretServiceKeychain::State::unavailable:
        break;
    }
    return CredentialLocation::file;
}

std::string selfTestReport() {
    const std::string account = selfTestAccount();
    const std::string value = "selftest-value";
    Keychains keychains;
    // Kept in a variable so that the service's test, its delete included, is over before the
    // file's begins; the operands of one expression would have no fixed order.
    const std::string first = dataProtectionLine(keychains, account, value);
    return first + "\n" + loginLine(keychains, account, value);
}

} // namespace KeychainCredentialStore

std::optional<std::string> SystemCredentialStore::apiKey(AIProviderKind provider) {
    return KeychainCredentialStore::apiKey(provider);
}

void SystemCredentialStore::saveAPIKey(const std::string& key, AIProviderKind provider) {
    KeychainCredentialStore::saveAPIKey(key, provider);
}

void SystemCredentialStore::deleteAPIKey(AIProviderKind provider) { KeychainCredentialStore::deleteAPIKey(provider); }

// The optional comes from the interface; this store fills it on every call, after asking the
// service anew.
std::optional<CredentialLocation> SystemCredentialStore::keyLocation() {
    return KeychainCredentialStore::keyLocation();
}

} // namespace quorvane::app
