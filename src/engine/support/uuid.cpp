#include "engine/support/uuid.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <sys/random.h>

#include "engine/support/sha256.h"

namespace quorvane {

std::string randomUUID() {
    // The kernel's generator: a library's own would first have to be set up and seeded, which
    // costs milliseconds on a process's first identifier (a scan's, in a fresh process).
    std::array<std::uint8_t, 16> b{};
    std::size_t filled = 0;
    while (filled < b.size()) {
        const ssize_t got = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw std::runtime_error("no random bytes available");
        }
        filled += static_cast<std::size_t>(got);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    const std::string h = toHex(b.data(), b.size());
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

} // namespace quorvane
