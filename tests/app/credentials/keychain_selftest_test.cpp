/*
 * Runs the program and judges its keychain self-test from outside, by exit status, printed rows
 * and what remains in the stores. Each test builds a CredentialEnvironment before calling
 * runProgram, so the files it seeds are in place when the program starts. A SecretServiceSession
 * on top of it lets the first store pass; without one the report names the file as fallback. The
 * exit status is 0 even when a row reports an error, so the text of the rows tells the outcomes
 * apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "credential_test_environment.h"

namespace quorvane::test {
namespace {

// lstat does not follow links, so even a dangling symbolic link left at the path counts as
// existing. A failed call of whatever cause reads as absent.
bool selfTestFileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(KeychainSelfTest, WithTheSecretServiceBothStoresPassAndNoTestItemStays) {
    CredentialEnvironment environment;
    SecretServiceSession session(environment);

    const ProgramRun run = runProgram("--keychain-selftest");

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "data-protection: WRITE+READ OK (promptfrei)\n"
                          "login-keychain: WRITE+DELETE OK\n");
    EXPECT_TRUE(session.items().empty());
    EXPECT_FALSE(selfTestFileExists(environment.credentialFile()));
}

TEST(KeychainSelfTest, WithoutASessionBusTheFileCarriesOn) {
    CredentialEnvironment environment;

    const ProgramRun run = runProgram("--keychain-selftest", environment.nowhereAddress());

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output,
              "data-protection: NICHT VERFÜGBAR (kein Secret Service ohne Rückfrage) → Fallback credentials.json\n"
              "login-keychain: WRITE+DELETE OK\n");
    EXPECT_FALSE(selfTestFileExists(environment.credentialFile()));

    // A bus without a Secret Service on it gives the same report.
    EXPECT_EQ(runProgram("--keychain-selftest").output, run.output);
}

TEST(KeychainSelfTest, KeepsOtherKeysAndNeverPrintsOne) {
    CredentialEnvironment environment;
    environment.tree().mkdir("data/Quorvane", 0700);
    const std::string content = R"({"openai": "sk-keep-me"})";
    environment.tree().write("data/Quorvane/credentials.json", content);

    const ProgramRun run = runProgram("--keychain-selftest");

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("login-keychain: WRITE+DELETE OK"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("sk-keep-me"), std::string::npos);
    EXPECT_EQ(run.output.find("selftest-value"), std::string::npos);
    // Comparing parsed JSON allows the self-test to rewrite the file with other spacing, as long
    // as the keys and values are the same.
    EXPECT_EQ(nlohmann::json::parse(readFile(environment.credentialFile())), nlohmann::json::parse(content));
}

TEST(KeychainSelfTest, AMalformedFileIsReportedAndLeftAlone) {
    CredentialEnvironment environment;
    environment.tree().mkdir("data/Quorvane", 0700);
    environment.tree().write("data/Quorvane/credentials.json", "{oops");

    const ProgramRun run = runProgram("--keychain-selftest");

    EXPECT_EQ(run.exitStatus, 0);
    // The leading line break pins this to a row after the first one, and the trailing one rules
    // out further text behind the code.
    EXPECT_NE(run.output.find("\nlogin-keychain: Fehler -26275\n"), std::string::npos) << run.output;
    // Here the raw text is compared, because content that does not parse must survive byte for
    // byte.
    EXPECT_EQ(readFile(environment.credentialFile()), "{oops");
}

// A normal launch opens the window, so only the self-test rows run the program here.
TEST(QuorvaneProgram, TheSelfTestComesFirst) {
    CredentialEnvironment environment;
    const std::string out = environment.tree().path("out");
    struct Case {
        std::string arguments;
        bool selfTest;
    };
    const Case cases[] = {
        {"--render-snapshots " + out + " --keychain-selftest", true},
        {"--render-snapshots --keychain-selftest", true},
        {"--keychain-selftest --render-snapshots " + out, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.arguments);
        const ProgramRun run = runProgram(entry.arguments);
        EXPECT_EQ(run.exitStatus, 0);
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the prefix.
        EXPECT_EQ(run.output.rfind("data-protection: ", 0) == 0, entry.selfTest) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), entry.selfTest ? 2 : 1) << run.output;
    }
    // The directory was never created, so no row went on to render snapshots.
    EXPECT_FALSE(selfTestFileExists(out));
}

} // namespace
} // namespace quorvane::test
