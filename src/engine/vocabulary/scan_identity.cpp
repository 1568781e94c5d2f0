/*
 * Derives short identifiers from text and shortens paths for display. Identifiers are a hash
 * written in hex; path hints come from comparing a path's beginning with the home folder.
 */
#include "engine/vocabulary/scan_identity.h"

#include <cstdint>

#include "engine/platform/home_folder.h"

namespace quorvane::NativeFileScanner {

std::uint64_t stableIDHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // The cast stops bytes from 0x80 up being sign-extended where char is signed, which would
        // flip the hash's upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string stableIDOfHash(std::uint64_t hash) {
    static constexpr char digits[] = "0123456789abcdef";
    char buf[16];
    std::size_t start = sizeof buf;
    // Fills the buffer from its end: 0x1f writes 'f', then '1', and returns "1f". Testing after
    // the first digit makes 0 come out as "0" rather than empty.
    do {
        buf[--start] = digits[hash & 0xf];
        hash >>= 4;
    } while (hash != 0);
    return std::string(buf + start, sizeof buf - start);
}

std::string stableID(std::string_view text) { return stableIDOfHash(stableIDHash(text)); }

std::string pathHint(std::string_view path) { return pathHint(path, platform::homeFolder()); }

std::string pathHint(std::string_view path, std::string_view home) {
    // An empty home is a prefix of every path and would turn "/x" into "~/x".
    if (home.empty()) {
        return std::string(path);
    }
    if (path == home) {
        return "~";
    }
    // Requiring the slash keeps siblings apart: with home "/u/home", "/u/home/a" becomes "~/a" but
    // "/u/homework" stays unchanged. The size test keeps the index in range.
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/') {
        std::string hint;
        hint.reserve(1 + path.size() - home.size());
        hint.push_back('~');
        hint.append(path.substr(home.size()));
        return hint;
    }
    return std::string(path);
}

std::string volumeID(const std::optional<std::string>& volumeIdentifier) {
    if (!volumeIdentifier) {
        return "volume-local";
    }
    return "volume-" + stableID(*volumeIdentifier);
}

} // namespace quorvane::NativeFileScanner
