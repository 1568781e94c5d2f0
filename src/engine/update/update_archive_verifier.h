#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Standard base64 read strictly: only the 64 letters of its alphabet, "=" padding to a multiple
// of four and nowhere else, unused bits zero, no white space. Absent for anything else.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

// Proves a downloaded release archive before anything of it is unpacked, stopping at the first
// failure: its size (fstat) against the manifest's when given, its SHA-256 (the shared reader's
// 4 MiB reads) against the manifest's hex ignoring case, then the Ed25519 signature over the raw
// 32-byte digest with the built-in public key. Throws UpdateError (sizeMismatch, hashMismatch,
// badSignature) or PlatformError when the file cannot be read.
class UpdateArchiveVerifier {
public:
    static constexpr std::size_t publicKeyBytes = 32;
    static constexpr std::size_t signatureBytes = 64;

    explicit UpdateArchiveVerifier(std::string publicKeyBase64) : m_publicKeyBase64(std::move(publicKeyBase64)) {}

    void verify(const std::string& archivePath, std::string_view expectedHash, std::string_view signatureBase64,
                std::optional<std::int64_t> expectedSize) const;

private:
    std::string m_publicKeyBase64;
};

} // namespace quorvane
