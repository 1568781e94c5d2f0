/*
 * Checks a downloaded archive through one open reader, so its size and its digest come from the
 * same descriptor. The cheap size comparison runs before the whole file is hashed, and the
 * signature is looked at only once the hash matches. The hex digest is then turned back into
 * bytes, because those raw bytes are the signed message. Signature and key pass through the same
 * strict base64 decoder, and text it refuses ends as a bad signature.
 */
#include "engine/update/update_archive_verifier.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <memory>

#include <sys/stat.h>

#include "engine/support/file_reader.h"
#include "engine/support/platform_error.h"
#include "engine/support/sha256.h"
#include "engine/update/update_error.h"

namespace quorvane {

namespace {

// The three ranges follow one another, so 'a' gives 26 and '0' gives 52. '=' gives -1 like any
// foreign character, which is how the decoder refuses padding in the middle of a text.
int base64LetterValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Folds only ASCII A to Z, independent of the locale; texts of different length are unequal at
// once.
bool equalHexIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct UpdateKeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct UpdateVerifyContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// Checks both lengths before OpenSSL sees the bytes, so a key or signature that decoded well but
// has the wrong size simply fails to verify.
bool ed25519Verifies(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& signature,
                     const Sha256::Digest& digest) {
    if (key.size() != UpdateArchiveVerifier::publicKeyBytes ||
        signature.size() != UpdateArchiveVerifier::signatureBytes) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, UpdateKeyDeleter> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!publicKey) return false;
    const std::unique_ptr<EVP_MD_CTX, UpdateVerifyContextDeleter> context(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing; the SHA-256 digest is
    // passed as the message itself.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        return false;
    }
    // Only 1 means verified: a mismatch gives 0 and other errors may be negative, so a plain truth
    // test would accept them.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

} // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    // Collects six bits per letter and emits a byte once eight are waiting. "TQ==" brings 19 and
    // 16, twelve bits in all: the upper eight give 0x4D and four zero bits stay over. Letters
    // already used up shift out of the top, harmlessly, since at most twelve bits are ever
    // pending. Empty text decodes to an empty vector, not to an absent one.
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const int value = base64LetterValue(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>((bits >> bitCount) & 0xFFu));
        }
    }
    // The letters before the padding must leave only zero bits over (a canonical encoding), and
    // padding follows only a group of two or three letters.
    if ((bits & ((1u << bitCount) - 1u)) != 0) return std::nullopt;
    if (padding == 1 && bitCount != 2) return std::nullopt;
    if (padding == 2 && bitCount != 4) return std::nullopt;
    if (padding == 0 && bitCount != 0) return std::nullopt;
    return bytes;
}

void UpdateArchiveVerifier::verify(const std::string& archivePath, std::string_view expectedHash,
                                   std::string_view signatureBase64, std::optional<std::int64_t> expectedSize) const {
    auto reader = RegularFileReader::open(archivePath);
    if (!reader) throw PlatformError("open", archivePath, errno);
    struct stat facts {};
    if (::fstat(reader->descriptor(), &facts) != 0) throw PlatformError("fstat", archivePath, errno);
    const std::int64_t actualSize = facts.st_size;
    // Without an expected size this check is skipped and the hash alone decides.
    if (expectedSize && *expectedSize != actualSize) throw UpdateError::sizeMismatch(*expectedSize, actualSize);

    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    const WholeFileDigest digest = sha256OfOpenFile(*reader, std::nullopt, hasher, buffer);
    // A failed read may carry no error number; EIO then stands in, so the exception never reports
    // 0.
    if (!digest.hexDigest) throw PlatformError("read", archivePath, digest.error != 0 ? digest.error : EIO);
    if (!equalHexIgnoringCase(*digest.hexDigest, expectedHash)) throw UpdateError::hashMismatch();

    Sha256::Digest raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Two hex digits make one byte: "a3" becomes 163.
        raw[i] = static_cast<std::uint8_t>(std::stoul(digest.hexDigest->substr(i * 2, 2), nullptr, 16));
    }
    const auto signature = decodeBase64Strict(signatureBase64);
    if (!signature) throw UpdateError::badSignature();
    const auto key = decodeBase64Strict(m_publicKeyBase64);
    if (!key) throw UpdateError::badSignature();
    if (!ed25519Verifies(*key, *signature, raw)) throw UpdateError::badSignature();
}

} // namespace quorvane
