/*
 * Makes the signed and packed inputs that update tests feed in: a fresh Ed25519 key pair that
 * signs text or file digests, and ZIP archives put together byte by byte. Signing a file runs in a
 * chain: read it whole, hash it to raw bytes, sign those bytes, encode the signature as base64.
 * The archive writer computes its own checksums and headers, so its entries can hold links, pipes
 * or false sizes. Failures to read, sign or write throw std::runtime_error.
 */
#include "support/update_fixtures.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

#include "engine/support/sha256.h"

namespace quorvane::test {

namespace {

// The header keeps the key as void*, which spares its users the OpenSSL headers; this cast brings
// the type back.
EVP_PKEY* fixtureKey(void* key) { return static_cast<EVP_PKEY*>(key); }

// Binary mode keeps the bytes unchanged, which the digests depend on. An empty file gives an empty
// string.
std::string fixtureFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TestSigningKey::TestSigningKey() : m_key(nullptr) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    // `m_key` is set only after all steps succeed; a throwing constructor runs no destructor, so
    // the context is freed here on both paths.
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) {
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("no Ed25519 key");
    }
    EVP_PKEY_CTX_free(context);
    m_key = key;
}

TestSigningKey::~TestSigningKey() { EVP_PKEY_free(fixtureKey(m_key)); }

std::string TestSigningKey::publicKeyBase64() const {
    std::string raw(32, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(fixtureKey(m_key), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1) {
        throw std::runtime_error("no public key");
    }
    raw.resize(length);
    return base64Encode(raw);
}

std::string TestSigningKey::signBase64(const std::string& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 hashes the message itself, so no digest type is given and the whole message goes
    // through a single call. The 64-byte signature becomes 88 base64 characters.
    const bool ok = context != nullptr &&
                    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, fixtureKey(m_key)) == 1 &&
                    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) throw std::runtime_error("signing failed");
    signature.resize(length);
    return base64Encode(signature);
}

// The signed message is the 32 raw digest bytes, not the file's contents or the hex text, so a
// check must hash the file first.
std::string TestSigningKey::signFileDigest(const std::string& path) const {
    return signBase64(sha256Raw(fixtureFileBytes(path)));
}

std::string base64Encode(const std::string& bytes) {
    // Every started group of 3 bytes becomes 4 characters, and one more byte holds the NUL that
    // EVP_EncodeBlock appends. For 32 bytes that is 4 * 11 + 1 = 45; the returned length, 44,
    // leaves the NUL out.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string sha256Raw(const std::string& bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    const Sha256::Digest digest = hasher.finish();
    // The length is passed explicitly because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string sha256HexOfFile(const std::string& path) { return Sha256::hex(fixtureFileBytes(path)); }

namespace {

// The CRC-32 that ZIP uses, worked out bit by bit without a table. Empty data gives 0, which is
// what folders and pipes get.
std::uint32_t fixtureCrc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// ZIP numbers are little-endian: 0x0800 is written as the bytes 00 08.
void fixturePut16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void fixturePut32(std::string& out, std::uint32_t value) {
    fixturePut16(out, value & 0xFFFF);
    fixturePut16(out, value >> 16);
}

} // namespace

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    std::string file;
    std::string central;
    for (const ZipEntry& item : entries) {
        std::string data;
        // These are the Unix file type bits in octal, as in st_mode; they end up in the central
        // directory.
        std::uint32_t type = 0100000;
        switch (item.type) {
        case ZipEntry::Type::file:
            data = item.content;
            break;
        case ZipEntry::Type::folder:
            type = 0040000;
            break;
        case ZipEntry::Type::symlink:
            type = 0120000;
            data = item.target;
            break;
        case ZipEntry::Type::fifo:
            type = 0010000;
            break;
        }
        const std::uint32_t crc = fixtureCrc32(data);
        // A declared size replaces the real one in both headers; a negative value means none was
        // declared.
        const auto size = static_cast<std::uint32_t>(item.declaredSize >= 0 ? item.declaredSize
                                                                            : static_cast<std::int64_t>(data.size()));
        // Taken before this entry's header is added, so it points at the header's first byte. It
        // counts bytes really written, so a false size doesn't shift later entries.
        const auto offset = static_cast<std::uint32_t>(file.size());
        // The run of fields that local and central headers share, in the same order. The size is
        // written twice, as compressed and uncompressed, because stored data has equal sizes.
        auto common = [&](std::string& out) {
            fixturePut16(out, 20);     // version needed
            fixturePut16(out, 0x0800); // UTF-8 names
            fixturePut16(out, 0);      // stored
            fixturePut16(out, 0);      // time
            fixturePut16(out, 0x21);   // 1980-01-01
            fixturePut32(out, crc);
            fixturePut32(out, size);
            fixturePut32(out, size);
            fixturePut16(out, static_cast<std::uint32_t>(item.path.size()));
            fixturePut16(out, 0); // extra
        };
        fixturePut32(file, 0x04034b50);
        common(file);
        file += item.path;
        if (item.declaredSize < 0) file += data;
        fixturePut32(central, 0x02014b50);
        // The high byte 3 tells readers to take the upper half of the external attributes as a
        // Unix mode.
        fixturePut16(central, (3u << 8) | 20u); // made by Unix
        common(central);
        fixturePut16(central, 0); // comment
        fixturePut16(central, 0); // disk
        fixturePut16(central, 0); // internal attributes
        // The mask keeps setuid, setgid and sticky but stops `mode` from altering the type. A 0644
        // file gives 0100644, or 0x81A4, in the upper 16 bits.
        fixturePut32(central, (type | (item.mode & 07777)) << 16);
        fixturePut32(central, offset);
        central += item.path;
    }
    // Must be read before the directory is appended, as the end record needs its starting
    // position.
    const auto centralOffset = static_cast<std::uint32_t>(file.size());
    file += central;
    // The end record: two disk numbers, the entry count for this disk and in total, the
    // directory's size and offset, and an empty comment.
    fixturePut32(file, 0x06054b50);
    fixturePut16(file, 0);
    fixturePut16(file, 0);
    fixturePut16(file, static_cast<std::uint32_t>(entries.size()));
    fixturePut16(file, static_cast<std::uint32_t>(entries.size()));
    fixturePut32(file, static_cast<std::uint32_t>(central.size()));
    fixturePut32(file, centralOffset);
    fixturePut16(file, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
    // Flushing here brings out write errors that the stream's destructor would swallow; a failed
    // open is caught here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

ZipEntry scriptEntry(const std::string& path, const std::string& output, int status) {
    // The output sits between single quotes in the script, so it must not contain one. Passing it
    // as an argument to '%s\n' keeps percent signs and backslashes in it literal.
    std::string text = "#!/bin/sh\nprintf '%s\\n' '" + output + "'\nexit " + std::to_string(status) + "\n";
    return ZipEntry{.path = path, .type = ZipEntry::Type::file, .content = std::move(text), .mode = 0755};
}

} // namespace quorvane::test
