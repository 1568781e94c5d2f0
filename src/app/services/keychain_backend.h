#pragma once

#include <cstdint>
#include <string>

namespace quorvane::app {

// Result codes of a keychain access. The credential store branches on these numbers, whatever the
// backend behind them.
namespace KeychainCode {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t param = -50;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t missingEntitlement = -34018;
inline constexpr std::int32_t decode = -26275;
inline constexpr std::int32_t internalComponent = -2070;
// The store is there but locked, and was not unlocked (errSecInteractionNotAllowed).
inline constexpr std::int32_t locked = -25308;
} // namespace KeychainCode

// The outcome of one backend call: a result code and, for a failure, the backend's own message
// (English: D-Bus's or the system's words, for the log only) and the German cause the user reads,
// where the backend knows one.
struct KeychainStatus {
    std::int32_t code = KeychainCode::success;
    std::string message;
    std::string cause;
};

// One store of generic-password items, all under the service "com.ombrivel.quorvane.ai-provider" and
// told apart by account. "Unavailable" is reported as missingEntitlement, a store that is there but
// stays locked as locked, a missing item as itemNotFound. The stored value is handed back as raw bytes; checking them is the caller's job.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // Replaces the value of the account's items; itemNotFound when there is none.
    virtual KeychainStatus update(const std::string& account, const std::string& value) = 0;
    // Adds an item for the account; `label` is its human-readable name where the backend shows one.
    virtual KeychainStatus add(const std::string& account, const std::string& label, const std::string& value) = 0;
    // The value of the account's item in `value`.
    virtual KeychainStatus copy(const std::string& account, std::string& value) = 0;
    // Removes the account's items; itemNotFound when there was none.
    virtual KeychainStatus remove(const std::string& account) = 0;
};

inline constexpr const char* keychainServiceName = "com.ombrivel.quorvane.ai-provider";

} // namespace quorvane::app
