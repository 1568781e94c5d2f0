#pragma once

#include <string>
#include <string_view>

#include "engine/support/sha256.h"

namespace quorvane {

// One running SHA-256 over length-prefixed text fields: each field is fed as its UTF-8 byte count
// (unsigned 64-bit, big-endian) followed by its bytes, so field boundaries can never shift.
class CanonicalHasher {
public:
    void add(std::string_view field);
    // The 64 lower-case hex digits of the digest; one hasher computes one hash.
    std::string finish() { return m_hasher.finishHex(); }

private:
    Sha256 m_hasher;
};

} // namespace quorvane
