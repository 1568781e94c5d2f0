/*
 * Checks that the in-memory key store trims keys, keeps providers apart and can be told to fail
 * like a keychain. An injected error code makes reading, saving and deleting throw until it is
 * cleared.
 */
#include <gtest/gtest.h>

#include "app/services/memory_credential_store.h"

namespace quorvane::app {
namespace {

TEST(MemoryCredentialStore, SavesTrimmedKeysAndIgnoresBlankOnes) {
    MemoryCredentialStore store;
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), std::nullopt);
    store.saveAPIKey("  \tsk-123\r\n", AIProviderKind::openAI);
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), "sk-123");
    // A key of nothing but whitespace is ignored rather than stored as empty, so the earlier key
    // survives.
    store.saveAPIKey(" \n ", AIProviderKind::openAI);
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), "sk-123");
    EXPECT_EQ(store.apiKey(AIProviderKind::anthropic), std::nullopt);
    store.deleteAPIKey(AIProviderKind::openAI);
    // Deleting a key that is already gone is no error.
    store.deleteAPIKey(AIProviderKind::openAI);
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), std::nullopt);
}

TEST(MemoryCredentialStore, FailsWithTheKeychainText) {
    MemoryCredentialStore store;
    store.saveAPIKey("k", AIProviderKind::anthropic);
    store.failWith(-34018);
    try {
        store.apiKey(AIProviderKind::anthropic);
        FAIL() << "no error";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.code(), -34018);
        EXPECT_EQ(std::string(error.what()), "Schlüsselbundfehler: Unbekannter Schlüsselbundfehler");
    }
    EXPECT_THROW(store.saveAPIKey("x", AIProviderKind::anthropic), KeychainError);
    EXPECT_THROW(store.deleteAPIKey(AIProviderKind::anthropic), KeychainError);
    // Clearing the error shows the old key again: the failed save and delete changed nothing.
    store.failWith(std::nullopt);
    EXPECT_EQ(store.apiKey(AIProviderKind::anthropic), "k");
}

} // namespace
} // namespace quorvane::app
