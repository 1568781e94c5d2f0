/*
 * Recovers device and inode numbers from the text of an identity key, reading from its end, and
 * pairs them with a size for later checks. A key that does not parse yields no identity rather
 * than an error.
 */
#include "engine/duplicates/identity_key.h"

#include <charconv>

namespace quorvane {

namespace {

std::optional<std::uint64_t> decimal(std::string_view field) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The end check rejects trailing characters such as "12a"; a value too large for 64 bits sets
    // the error.
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// The text after the last ':' (all of it when there is none).
std::string_view lastField(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

} // namespace

std::optional<WalkedFile::Identity> identityOfKey(std::string_view identityKey) {
    if (identityKey.starts_with("path:")) {
        return std::nullopt;
    }
    const std::size_t colon = identityKey.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto inode = decimal(identityKey.substr(colon + 1));
    // "1:4:20:77" gives inode 77 and device 20; the fields before them are ignored.
    const auto device = decimal(lastField(identityKey.substr(0, colon)));
    if (!inode || !device) {
        return std::nullopt;
    }
    return WalkedFile::Identity{*device, *inode};
}

WalkedFile walkedFile(std::int64_t logicalBytes, std::string_view identityKey) {
    return WalkedFile{logicalBytes, identityOfKey(identityKey)};
}

} // namespace quorvane
