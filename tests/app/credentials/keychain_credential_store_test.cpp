#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/services/keychain_credential_store.h"
#include "app/services/secret_service_keychain.h"
#include "credential_test_environment.h"
#include "support/tmpfs_mount.h"

namespace quorvane::test {
namespace {

using app::KeychainCredentialStore::apiKey;
using app::KeychainCredentialStore::deleteAPIKey;
using app::KeychainCredentialStore::saveAPIKey;

constexpr const char* errorPrefix = "Schlüsselbundfehler: ";

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777u;
}

// Writes to `path` until the file system has no block left.
void fillFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes a legacy fallback file as an older build (or the user) left it.
void writeCredentialFile(CredentialEnvironment& environment, const std::string& content) {
    environment.tree().mkdir("data/Quorvane", 0700);
    environment.tree().write("data/Quorvane/credentials.json", content);
    environment.tree().chmod("data/Quorvane/credentials.json", 0600);
}

class SecretServiceStore : public ::testing::Test {
protected:
    CredentialEnvironment environment;
    SecretServiceSession session{environment};

    std::optional<SecretServiceSession::Item> serviceItem(const std::string& account) const {
        for (auto& item : session.items()) {
            if (item.account == account) {
                return item;
            }
        }
        return std::nullopt;
    }
};

TEST_F(SecretServiceStore, SavesTheTrimmedKeyIntoTheServiceWithTheProvidersLabel) {
    EXPECT_EQ(app::KeychainCredentialStore::keyLocation(), app::CredentialLocation::secretService);
    saveAPIKey("  \tsk-openai-1 \r\n", AIProviderKind::openAI);

    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-openai-1");
    const auto item = serviceItem("openai");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->secret, "sk-openai-1");
    EXPECT_EQ(item->label, "Quorvane: OpenAI");
    EXPECT_EQ(session.items().size(), 1u);
    EXPECT_FALSE(exists(environment.credentialFile()));
}

TEST_F(SecretServiceStore, ABlankSaveChangesNothing) {
    saveAPIKey(" \n\t ", AIProviderKind::anthropic);
    EXPECT_TRUE(session.items().empty());
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), std::nullopt);

    saveAPIKey("sk-ant-1", AIProviderKind::anthropic);
    saveAPIKey("   \r\n", AIProviderKind::anthropic);
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-ant-1");
}

TEST_F(SecretServiceStore, ASecondSaveReplacesTheKeyInPlace) {
    saveAPIKey("sk-old", AIProviderKind::openAI);
    saveAPIKey("sk-new", AIProviderKind::openAI);

    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-new");
    EXPECT_EQ(session.items().size(), 1u);
}

TEST_F(SecretServiceStore, TwoProvidersKeepSeparateKeys) {
    saveAPIKey("sk-openai", AIProviderKind::openAI);
    saveAPIKey("sk-anthropic", AIProviderKind::anthropic);

    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-openai");
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-anthropic");

    deleteAPIKey(AIProviderKind::openAI);
    EXPECT_EQ(apiKey(AIProviderKind::openAI), std::nullopt);
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-anthropic");
}

TEST_F(SecretServiceStore, DeleteWithNothingStoredSucceeds) {
    EXPECT_NO_THROW(deleteAPIKey(AIProviderKind::openAI));
    EXPECT_EQ(apiKey(AIProviderKind::openAI), std::nullopt);
}

TEST_F(SecretServiceStore, DeleteRemovesTheKeyFromBothStores) {
    saveAPIKey("sk-service", AIProviderKind::openAI);
    writeCredentialFile(environment, R"({"openai": "sk-file", "anthropic": "sk-other"})");

    deleteAPIKey(AIProviderKind::openAI);

    EXPECT_FALSE(serviceItem("openai"));
    EXPECT_EQ(readFile(environment.credentialFile()).find("openai"), std::string::npos);
    EXPECT_NE(readFile(environment.credentialFile()).find("sk-other"), std::string::npos);
}

TEST_F(SecretServiceStore, AKeyOnlyInTheFileMovesIntoTheServiceOnItsFirstRead) {
    writeCredentialFile(environment, R"({"anthropic": "sk-legacy", "openai": "sk-stays"})");

    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-legacy");

    const auto moved = serviceItem("anthropic");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->secret, "sk-legacy");
    const std::string file = readFile(environment.credentialFile());
    EXPECT_EQ(file.find("sk-legacy"), std::string::npos);
    EXPECT_NE(file.find("sk-stays"), std::string::npos) << "another provider's key stays where it is";

    // The second read finds it in the service; the file no longer has it.
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-legacy");
    EXPECT_FALSE(serviceItem("openai"));
}

TEST_F(SecretServiceStore, ASaveIntoTheServiceRemovesTheFileCopy) {
    writeCredentialFile(environment, R"({"openai": "sk-stale"})");

    saveAPIKey("sk-fresh", AIProviderKind::openAI);

    EXPECT_EQ(serviceItem("openai")->secret, "sk-fresh");
    EXPECT_FALSE(exists(environment.credentialFile())) << "the file held nothing else";
    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-fresh");
}

TEST_F(SecretServiceStore, AMalformedFileIsAnErrorWhenTheServiceHasNoKey) {
    writeCredentialFile(environment, "{broken");

    try {
        (void)apiKey(AIProviderKind::openAI);
        FAIL() << "expected a KeychainError";
    } catch (const app::KeychainError& error) {
        EXPECT_EQ(error.code(), -26275);
        EXPECT_EQ(std::string(error.what()).rfind(errorPrefix, 0), 0u) << error.what();
    }
    EXPECT_EQ(readFile(environment.credentialFile()), "{broken");
}

TEST_F(SecretServiceStore, AStoredValueThatIsNotUTF8IsADecodeError) {
    app::SecretServiceKeychain service;
    ASSERT_EQ(service.add("openai", "Quorvane: OpenAI", "sk-\xff\xfe").code, 0);

    try {
        (void)apiKey(AIProviderKind::openAI);
        FAIL() << "expected a KeychainError";
    } catch (const app::KeychainError& error) {
        EXPECT_EQ(error.code(), -26275);
        EXPECT_EQ(std::string(error.what()).rfind(errorPrefix, 0), 0u) << error.what();
    }
}

// What `operation` throws; fails the test when it throws nothing or something else.
app::KeychainError keychainFailure(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const app::KeychainError& error) {
        return error;
    }
    ADD_FAILURE() << "no KeychainError";
    return app::KeychainError::status(0);
}

// A locked keyring is not a missing one: nothing turns to the file. No prompter runs on the test
// bus, so the unlock the store asks for stays undone, as when the user dismisses the prompt.
TEST_F(SecretServiceStore, ALockedKeyringFailsClearlyAndNeverTurnsToTheFile) {
    saveAPIKey("sk-in-service", AIProviderKind::anthropic);
    session.lockCollections();
    EXPECT_EQ(app::KeychainCredentialStore::keyLocation(), app::CredentialLocation::lockedSecretService);

    const app::KeychainError saved = keychainFailure([] { saveAPIKey("sk-new", AIProviderKind::anthropic); });
    EXPECT_EQ(saved.kind(), app::KeychainError::Kind::locked);
    EXPECT_EQ(saved.code(), -25308);
    EXPECT_EQ(saved.description(), "Der Schlüsselbund ist gesperrt. Der Schlüssel wurde nicht gespeichert; bitte "
                                   "entsperren und erneut speichern.");
    EXPECT_EQ(keychainFailure([] { saveAPIKey("sk-openai", AIProviderKind::openAI); }).kind(),
              app::KeychainError::Kind::locked);
    EXPECT_FALSE(exists(environment.credentialFile()));

    const app::KeychainError read = keychainFailure([] { (void)apiKey(AIProviderKind::anthropic); });
    EXPECT_EQ(read.kind(), app::KeychainError::Kind::locked);
    EXPECT_EQ(read.description(), "Der Schlüsselbund ist gesperrt. Bitte entsperren und erneut versuchen.");
}

TEST_F(SecretServiceStore, DeletingWithALockedKeyringEmptiesTheFileAndStillReportsFailure) {
    saveAPIKey("sk-in-service", AIProviderKind::openAI);
    writeCredentialFile(environment, R"({"openai": "sk-file", "anthropic": "sk-other"})");
    session.lockCollections();

    const app::KeychainError error = keychainFailure([] { deleteAPIKey(AIProviderKind::openAI); });
    EXPECT_EQ(error.kind(), app::KeychainError::Kind::locked);
    EXPECT_EQ(error.description(), "Der Schlüsselbund ist gesperrt. Der Schlüssel wurde nicht aus dem "
                                   "Schlüsselbund entfernt; bitte entsperren und erneut versuchen.");
    const std::string file = readFile(environment.credentialFile());
    EXPECT_EQ(file.find("sk-file"), std::string::npos);
    EXPECT_NE(file.find("sk-other"), std::string::npos);
}

// The key saved last is the one read: a key in the file (saved while the machine had no keyring, or
// by an older build while the keyring was locked) wins over an older one in the keyring and moves
// into it.
TEST_F(SecretServiceStore, AFileKeyIsNewerThanTheKeyringsAndReplacesIt) {
    saveAPIKey("sk-old", AIProviderKind::openAI);
    writeCredentialFile(environment, R"({"openai": "sk-newer"})");

    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-newer");
    EXPECT_EQ(serviceItem("openai")->secret, "sk-newer");
    EXPECT_FALSE(exists(environment.credentialFile()));
    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-newer");
}

// With no session bus there is no Secret Service: everything goes to the file.
class FileOnlyStore : public ::testing::Test {
protected:
    CredentialEnvironment environment;
};

TEST_F(FileOnlyStore, SaveAndReadUseAPrivateFileInAPrivateFolder) {
    EXPECT_EQ(app::KeychainCredentialStore::keyLocation(), app::CredentialLocation::file);
    saveAPIKey(" sk-file-1\n", AIProviderKind::openAI);
    saveAPIKey("sk-file-2", AIProviderKind::anthropic);

    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-file-1");
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-file-2");
    EXPECT_EQ(modeOf(environment.dataFolder()), 0700u);
    EXPECT_EQ(modeOf(environment.credentialFile()), 0600u);
    const auto document = nlohmann::json::parse(readFile(environment.credentialFile()));
    EXPECT_EQ(document, (nlohmann::json{{"openai", "sk-file-1"}, {"anthropic", "sk-file-2"}}));
}

TEST_F(FileOnlyStore, SavingTrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"ASCII blanks and a line break", " \t sk-1 \r\n", "sk-1"},
        {"inner blanks stay", "  sk 2  ", "sk 2"},
        {"no-break and typographic spaces", "\xC2\xA0sk-3\xE2\x80\x83\xE2\x80\xA8", "sk-3"},
        {"only blanks", " \n\xC2\xA0\t", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        deleteAPIKey(AIProviderKind::openAI);
        saveAPIKey(entry.key, AIProviderKind::openAI);
        EXPECT_EQ(apiKey(AIProviderKind::openAI), entry.stored);
    }
}

// A key that would break the header it travels in is refused at the door, in either store.
TEST(CredentialStores, AKeyWithAControlCharacterInsideIsRefusedAndNothingIsStored) {
    const std::string keys[] = {"sk-a\nX-Injected: 1", "sk-a\rb", std::string("sk-a\0b", 6), "sk\x7f-a",
                                "sk-\xc2\x85-a"};
    for (const bool withService : {true, false}) {
        SCOPED_TRACE(withService ? "Secret Service" : "file");
        CredentialEnvironment environment;
        std::optional<SecretServiceSession> session;
        if (withService) {
            session.emplace(environment);
        }
        for (const std::string& key : keys) {
            try {
                saveAPIKey(key, AIProviderKind::openAI);
                ADD_FAILURE() << "saved a key of " << key.size() << " bytes";
            } catch (const app::KeychainError& error) {
                EXPECT_EQ(error.kind(), app::KeychainError::Kind::invalidKey);
                EXPECT_EQ(error.description(), "Der Schlüssel enthält unzulässige Zeichen.");
            }
        }
        EXPECT_EQ(apiKey(AIProviderKind::openAI), std::nullopt);
        EXPECT_FALSE(exists(environment.credentialFile()));
        if (session) {
            EXPECT_TRUE(session->items().empty());
        }
        // A line break at either end is trimmed as before, not refused.
        saveAPIKey("\r\nsk-fine\n", AIProviderKind::openAI);
        EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-fine");
    }
}

TEST_F(FileOnlyStore, DeleteRemovesOnlyThatProvidersKeyAndSucceedsWhenNothingIsStored) {
    EXPECT_NO_THROW(deleteAPIKey(AIProviderKind::openAI));
    saveAPIKey("sk-a", AIProviderKind::openAI);
    saveAPIKey("sk-b", AIProviderKind::anthropic);

    deleteAPIKey(AIProviderKind::openAI);
    EXPECT_EQ(apiKey(AIProviderKind::openAI), std::nullopt);
    EXPECT_EQ(apiKey(AIProviderKind::anthropic), "sk-b");

    deleteAPIKey(AIProviderKind::anthropic);
    EXPECT_FALSE(exists(environment.credentialFile()));
}

// The last key's deletion removes the file; a removal the system refuses (a read-only file system,
// which stops root too) is an error in German and the key stays readable.
TEST_F(FileOnlyStore, AFileThatCannotBeRemovedIsAnErrorAndKeepsTheKey) {
    if (!TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    TmpfsMount mount(environment.tree().mkdir("data"), "size=64k,mode=0755");
    saveAPIKey("sk-kept", AIProviderKind::openAI);
    ASSERT_EQ(::mount(nullptr, mount.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    try {
        deleteAPIKey(AIProviderKind::openAI);
        ADD_FAILURE() << "expected a KeychainError";
    } catch (const app::KeychainError& error) {
        EXPECT_EQ(error.description(), std::string(errorPrefix) + "„" + environment.credentialFile() +
                                           "“ konnte nicht gelöscht werden: Schreibgeschütztes Dateisystem");
        EXPECT_NE(error.libraryDetail().find(std::strerror(EROFS)), std::string::npos) << error.libraryDetail();
    }
    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-kept");
}

TEST_F(FileOnlyStore, AnUnusableFileIsAnErrorAndIsNeverOverwritten) {
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"not JSON", "sk-secret-plain"},
        {"truncated", R"({"openai": "sk-secret-trunc)"},
        {"an array", R"(["sk-secret-array"])"},
        {"a number as key", R"({"openai": 5})"},
        {"invalid UTF-8", "{\"openai\": \"sk-secret-\xff\"}"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        writeCredentialFile(environment, entry.content);
        for (const auto& attempt : std::vector<std::function<void()>>{
                 [] { (void)apiKey(AIProviderKind::openAI); }, [] { saveAPIKey("sk-new", AIProviderKind::anthropic); },
                 [] { deleteAPIKey(AIProviderKind::openAI); }}) {
            try {
                attempt();
                ADD_FAILURE() << "expected a KeychainError";
            } catch (const app::KeychainError& error) {
                const std::string text = error.what();
                EXPECT_EQ(text.rfind(errorPrefix, 0), 0u) << text;
                EXPECT_NE(text.find("credentials.json"), std::string::npos) << text;
                EXPECT_EQ(text.find("sk-secret"), std::string::npos) << "no part of a key in the message: " << text;
            }
            EXPECT_EQ(readFile(environment.credentialFile()), entry.content);
        }
    }
}

TEST_F(FileOnlyStore, AnUnreadableFileIsAnError) {
    // A folder in the file's place cannot be read, even by root.
    environment.tree().mkdir("data/Quorvane/credentials.json");
    try {
        (void)apiKey(AIProviderKind::openAI);
        FAIL() << "expected a KeychainError";
    } catch (const app::KeychainError& error) {
        // The cause in German; the system's words only in the detail for the log.
        EXPECT_EQ(error.description(), std::string(errorPrefix) + "„" + environment.credentialFile() +
                                           "“ konnte nicht gelesen werden: Ist ein Ordner");
        EXPECT_NE(error.libraryDetail().find(std::strerror(EISDIR)), std::string::npos) << error.libraryDetail();
        EXPECT_NE(error.code(), 0);
    }
}

// No Secret Service, whether the bus has none or there is no bus at all: the backend says so in
// German, D-Bus's own words stay in its message for the log.
TEST_F(FileOnlyStore, AMissingSecretServiceIsNamedInGerman) {
    for (const std::string& address : {testBusAddress(), environment.nowhereAddress()}) {
        SCOPED_TRACE(address);
        environment.setBusAddress(address);
        app::SecretServiceKeychain service;
        std::string value;
        const app::KeychainStatus status = service.copy("openai", value);
        EXPECT_EQ(status.code, app::KeychainCode::missingEntitlement);
        EXPECT_EQ(status.cause, "In dieser Sitzung ist kein Schlüsselbund (Secret Service) erreichbar");
        EXPECT_FALSE(status.message.empty());
        EXPECT_EQ(status.cause.find(status.message), std::string::npos);
    }
}

TEST_F(FileOnlyStore, AFullDiskKeepsTheOldFileWhole) {
    if (!TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    TmpfsMount mount(environment.tree().mkdir("data"), "size=64k,mode=0755");
    saveAPIKey("sk-before", AIProviderKind::openAI);
    const std::string before = readFile(environment.credentialFile());
    fillFileSystem(environment.tree().path("data/filler"));

    EXPECT_THROW(saveAPIKey(std::string(8192, 'k'), AIProviderKind::anthropic), app::KeychainError);

    EXPECT_EQ(readFile(environment.credentialFile()), before);
    EXPECT_EQ(modeOf(environment.credentialFile()), 0600u);
    EXPECT_EQ(apiKey(AIProviderKind::openAI), "sk-before");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(environment.dataFolder())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"credentials.json"}) << "no temporary file stays behind";
}

TEST(SystemCredentialStore, ForwardsToTheStore) {
    CredentialEnvironment environment;
    app::SystemCredentialStore store;
    store.saveAPIKey(" sk-x ", AIProviderKind::openAI);
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), "sk-x");
    store.deleteAPIKey(AIProviderKind::openAI);
    EXPECT_EQ(store.apiKey(AIProviderKind::openAI), std::nullopt);
}

} // namespace
} // namespace quorvane::test
