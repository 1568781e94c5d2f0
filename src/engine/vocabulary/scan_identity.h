#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Identity helpers of the scanner, usable by the analyses below the scan engine.
namespace quorvane::NativeFileScanner {

// 64-bit FNV-1a of the text's bytes in lower-case hex without leading zeros.
std::string stableID(std::string_view text);
// The same in two steps: equal hashes give equal identifiers and different ones different ones,
// so texts can be grouped by identifier without making it.
std::uint64_t stableIDHash(std::string_view text);
std::string stableIDOfHash(std::uint64_t hash);

// Display form of a path: the home folder as "~", "~/rest" below it, anything else unchanged.
std::string pathHint(std::string_view path);
std::string pathHint(std::string_view path, std::string_view homeFolder);

// "volume-" + stableID of the volume identifier's text, or "volume-local" when there is none.
std::string volumeID(const std::optional<std::string>& volumeIdentifier);

} // namespace quorvane::NativeFileScanner
