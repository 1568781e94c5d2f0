/*
 * Checks how a downloaded archive is judged by its size, SHA-256 digest and signature, and how
 * strictly Base64 is read. The fixture writes an archive of known length and derives the matching
 * digest and signature; the tests pass that set, intact or with parts altered, through
 * verifyOutcome, which turns a thrown UpdateError into its kind. The refusal table depends on the
 * order size, digest, signature: where several inputs are bad, the earliest check must name the
 * failure.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/support/platform_error.h"
#include "engine/update/update_archive_verifier.h"
#include "engine/update/update_error.h"
#include "support/language_scope.h"
#include "support/temp_tree.h"
#include "support/update_fixtures.h"

using namespace quorvane;
using quorvane::test::TestSigningKey;

namespace {

struct VerifierFixture {
    quorvane::test::TempTree tree;
    TestSigningKey key;
    std::string archive;
    std::string hex;
    std::string signature;

    explicit VerifierFixture(std::size_t bytes = 1000) {
        archive = tree.path("release.zip");
        // The temporary stream is closed at the end of this statement, so the whole archive is on
        // disk before it is hashed and signed.
        std::ofstream(archive, std::ios::binary) << std::string(bytes, 'q');
        hex = quorvane::test::sha256HexOfFile(archive);
        signature = key.signFileDigest(archive);
    }
};

// The kind thrown, or absent when the archive passes.
std::optional<UpdateError::Kind> verifyOutcome(const std::string& publicKey, const std::string& archive,
                                               const std::string& hex, const std::string& signature,
                                               std::optional<std::int64_t> size, std::string* text = nullptr) {
    // Only an UpdateError becomes a result. A PlatformError passes through, so the test for
    // unreadable files calls verify directly. The text is written on a refusal alone; after an
    // accepted archive it keeps what it held.
    try {
        UpdateArchiveVerifier(publicKey).verify(archive, hex, signature, size);
    } catch (const UpdateError& error) {
        if (text != nullptr) *text = error.description();
        return error.kind();
    }
    return std::nullopt;
}

// Changes ASCII letters only, which covers hex digits and does not depend on the locale.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace

TEST(UpdateArchiveVerifier, StrictBase64) {
    EXPECT_EQ(decodeBase64Strict(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(decodeBase64Strict("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(decodeBase64Strict("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(decodeBase64Strict("TQ=="), (std::vector<std::uint8_t>{'M'}));
    // Besides wrong lengths, whitespace, the URL-safe alphabet and misplaced padding, this covers
    // unused bits that are not zero: "TQ==" is M, but the R in "TR==" is 17, binary 010001, and
    // leaves 0001 over. "TWF=" fails likewise, as F is 5 and leaves 01, while the E of "TWE="
    // leaves 00.
    for (const char* bad :
         {"TWF", "TW\nFu", "TWFu\n", " TWFu", "TWF-", "TW_u", "T===", "TQ=A", "=TWF", "TR==", "TWF=", "TWFu===="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeBase64Strict(bad).has_value());
    }
}

TEST(UpdateArchiveVerifier, AcceptsTheSignedArchiveWithOrWithoutItsSize) {
    VerifierFixture f;
    EXPECT_EQ(verifyOutcome(f.key.publicKeyBase64(), f.archive, f.hex, f.signature, 1000), std::nullopt);
    EXPECT_EQ(verifyOutcome(f.key.publicKeyBase64(), f.archive, f.hex, f.signature, std::nullopt), std::nullopt);
    // The digest is compared without regard to letter case.
    EXPECT_EQ(verifyOutcome(f.key.publicKeyBase64(), f.archive, upper(f.hex), f.signature, 1000), std::nullopt);
}

TEST(UpdateArchiveVerifier, RefusesInTheOrderSizeDigestSignature) {
    VerifierFixture f(999);
    quorvane::test::LanguageScope german("de_DE.UTF-8");
    const std::string key = f.key.publicKeyBase64();
    TestSigningKey other;
    // Signs the 64 hex characters instead of what signFileDigest signs, so a genuine signature by
    // the right key still has to be refused.
    const std::string hexSignature = f.key.signBase64(f.hex);
    std::string withBreak = f.signature;
    withBreak.insert(20, "\n");
    const std::string shortSignature = quorvane::test::base64Encode(std::string(63, 'x'));
    const std::string shortKey = quorvane::test::base64Encode(std::string(31, 'k'));
    struct Case {
        const char* name;
        std::string key;
        std::string hex;
        std::string signature;
        std::optional<std::int64_t> size;
        std::optional<UpdateError::Kind> expected;
    };
    // As long as a real SHA-256 in hex, so the digest is refused for its value and not for its
    // length.
    const std::string wrongHex(64, '0');
    // The archive has 999 bytes, so a size of 1000 fails at once and 999 lets the later checks
    // decide. Key faults are reported as badSignature too; key.substr(1) is undecodable because
    // its length is no longer a multiple of four.
    const std::vector<Case> cases{
        {"999 bytes for 1000", key, f.hex, f.signature, 1000, UpdateError::Kind::sizeMismatch},
        {"size first, before a bad digest", key, wrongHex, "", 1000, UpdateError::Kind::sizeMismatch},
        {"no size: the digest decides", key, wrongHex, f.signature, std::nullopt, UpdateError::Kind::hashMismatch},
        {"digest before a bad signature", key, wrongHex, "???", 999, UpdateError::Kind::hashMismatch},
        {"a line break in the signature", key, f.hex, withBreak, 999, UpdateError::Kind::badSignature},
        {"signed over the hex text", key, f.hex, hexSignature, 999, UpdateError::Kind::badSignature},
        {"a 63-byte signature", key, f.hex, shortSignature, 999, UpdateError::Kind::badSignature},
        {"an empty signature", key, f.hex, "", 999, UpdateError::Kind::badSignature},
        {"a 31-byte key", shortKey, f.hex, f.signature, 999, UpdateError::Kind::badSignature},
        {"an undecodable key", key.substr(1), f.hex, f.signature, 999, UpdateError::Kind::badSignature},
        {"another key", other.publicKeyBase64(), f.hex, f.signature, 999, UpdateError::Kind::badSignature},
        {"all well", key, f.hex, f.signature, 999, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifyOutcome(c.key, f.archive, c.hex, c.signature, c.size), c.expected);
    }
    // The German scope must still be alive here. 999 against 1000 also shows the grouping: only
    // the second number gets a separator, "1.000".
    std::string text;
    (void)verifyOutcome(key, f.archive, f.hex, f.signature, 1000, &text);
    EXPECT_EQ(text, "Die geladene Datei ist 999 statt 1.000 Bytes groß — Download abgebrochen.");
    (void)verifyOutcome(key, f.archive, f.hex, withBreak, 999, &text);
    EXPECT_EQ(text, "Die Signatur des Updates ist ungültig. Es wurde nichts installiert.");
}

// Digest and signature are valid here, so the exception can only come from the path: a file that
// cannot be read is not reported as a bad update.
TEST(UpdateArchiveVerifier, AMissingOrIrregularFileIsAPlatformError) {
    VerifierFixture f;
    EXPECT_THROW(
        UpdateArchiveVerifier(f.key.publicKeyBase64()).verify(f.tree.path("missing.zip"), f.hex, f.signature, 1000),
        PlatformError);
    EXPECT_THROW(UpdateArchiveVerifier(f.key.publicKeyBase64()).verify(f.tree.path(""), f.hex, f.signature, 1000),
                 PlatformError);
}
