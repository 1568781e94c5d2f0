#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

// How far duplicate detection verifies.
enum class DuplicateVerificationDepth { none, quick, exact };

std::string_view toWire(DuplicateVerificationDepth depth);
bool fromWire(std::string_view text, DuplicateVerificationDepth& out);
// Exactly "none", "quick" or "exact"; absent for anything else.
std::optional<DuplicateVerificationDepth> duplicateVerificationDepth(std::string_view text);

inline bool analyzesDuplicates(DuplicateVerificationDepth depth) { return depth != DuplicateVerificationDepth::none; }

} // namespace quorvane
