#pragma once

#include <string_view>

namespace quorvane::VersionCompare {

// True when the dotted candidate version is newer than the current one. Empty pieces are
// dropped, a piece that is not a signed 64-bit decimal counts as 0, and missing positions count
// as 0, so "1.2" equals "1.2.0" and equal versions are never newer.
bool isNewer(std::string_view candidate, std::string_view current);

} // namespace quorvane::VersionCompare
