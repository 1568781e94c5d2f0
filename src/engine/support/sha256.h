#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace quorvane {

// Incremental SHA-256 over OpenSSL EVP (uses the CPU's SHA instructions). One per worker.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void reset();
    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    Digest finish();         // resets afterwards
    std::string finishHex(); // 64 lower-case hex digits; resets afterwards

    static std::string hex(std::string_view data);

private:
    EVP_MD_CTX* m_ctx;
};

std::string toHex(const std::uint8_t* data, std::size_t size);

} // namespace quorvane
