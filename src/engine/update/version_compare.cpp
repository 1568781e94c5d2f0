/*
 * Compares dotted version strings number by number. Both strings are split into lists of integers,
 * which are then walked from the left until the first differing position decides. Malformed pieces
 * become zeros instead of errors.
 */
#include "engine/update/version_compare.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace quorvane::VersionCompare {

namespace {

std::int64_t pieceValue(std::string_view piece) {
    bool negative = false;
    if (piece.starts_with('+') || piece.starts_with('-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // Only one sign is accepted: "+-5" still starts with '-' here and counts as 0.
    if (piece.empty() || piece.front() < '0' || piece.front() > '9') {
        return 0;
    }
    // Parsed as unsigned so that the most negative value still fits after the sign.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    // The whole piece has to be digits, so "3-beta" counts as 0 and not as 3. A magnitude beyond
    // 64 bits ends here too.
    if (error != std::errc() || end != piece.data() + piece.size()) {
        return 0;
    }
    constexpr std::uint64_t maximum = 9223372036854775807ULL;
    if (negative) {
        if (magnitude > maximum + 1) {
            return 0;
        }
        // The magnitude 9223372036854775808 has no positive signed counterpart to negate, so
        // INT64_MIN is returned directly.
        return magnitude == maximum + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > maximum ? 0 : static_cast<std::int64_t>(magnitude);
}

std::vector<std::int64_t> pieces(std::string_view version) {
    std::vector<std::int64_t> out;
    while (!version.empty()) {
        const auto dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        // Dropping an empty piece moves the later ones left: "1..2" gives {1, 2}, not {1, 0, 2}.
        if (!piece.empty()) {
            out.push_back(pieceValue(piece));
        }
        if (dot == std::string_view::npos) {
            break;
        }
        version.remove_prefix(dot + 1);
    }
    return out;
}

} // namespace

bool isNewer(std::string_view candidate, std::string_view current) {
    const auto a = pieces(candidate);
    const auto b = pieces(current);
    const std::size_t positions = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < positions; ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

} // namespace quorvane::VersionCompare
