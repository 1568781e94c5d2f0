#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// A throwaway Ed25519 key pair made for one test, with the encodings the update manifest uses.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // The 32-byte public key in standard base64 (44 characters).
    std::string publicKeyBase64() const;
    // The signature over `message` in standard base64.
    std::string signBase64(const std::string& message) const;
    // The signature over the raw 32-byte SHA-256 digest of the file, as releases are signed.
    std::string signFileDigest(const std::string& path) const;

private:
    void* m_key;
};

std::string base64Encode(const std::string& bytes);
// The raw 32-byte digest and its lower-case hex text.
std::string sha256Raw(const std::string& bytes);
std::string sha256HexOfFile(const std::string& path);

// One entry of a ZIP a test writes byte by byte (stored, Unix modes), so it may say anything.
struct ZipEntry {
    enum class Type { file, folder, symlink, fifo };
    std::string path;
    Type type = Type::file;
    std::string content{};          // a file's bytes
    std::string target{};           // a link's target
    unsigned mode = 0644;           // permission bits (setuid and the like included as given)
    std::int64_t declaredSize = -1; // a size the headers claim instead of the content's (no data written)
};

// Writes the entries, in order, as a ZIP archive at `path`; throws std::runtime_error on failure.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

// An executable shell script entry (mode 0755) printing `output` and ending with `status`.
ZipEntry scriptEntry(const std::string& path, const std::string& output, int status = 0);

} // namespace quorvane::test
