/*
 * Computes SHA-256 digests with an OpenSSL context that the object owns until it is destroyed. The
 * constructor leaves the context initialised, update feeds it pieces of a message, and finish
 * takes the digest and initialises it again, so one object can hash a series of messages. The hex
 * forms pass the digest through toHex.
 */
#include "engine/support/sha256.h"

#include <new>
#include <stdexcept>

#include <openssl/evp.h>

namespace quorvane {

namespace {

// Fetched once; the algorithm object is immutable and shared by every context.
const EVP_MD* sha256Algorithm() {
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

} // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx) {
        throw std::bad_alloc();
    }
    reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::reset() {
    if (EVP_DigestInit_ex(m_ctx, sha256Algorithm(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 initialisation failed");
    }
}

void Sha256::update(const void* data, std::size_t size) {
    // An empty view may carry a null pointer; skipping it leaves the digest as it was.
    if (size > 0) {
        EVP_DigestUpdate(m_ctx, data, size);
    }
}

Sha256::Digest Sha256::finish() {
    Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(m_ctx, d.data(), &len);
    reset();
    return d;
}

std::string Sha256::finishHex() {
    const Digest d = finish();
    return toHex(d.data(), d.size());
}

std::string Sha256::hex(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.finishHex();
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so the byte 0x0a becomes "0a".
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

} // namespace quorvane
