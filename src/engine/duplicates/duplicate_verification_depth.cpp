/*
 * Converts verification depths to and from their exact, case-sensitive wire names, with toWire as
 * the single source of the spelling.
 */
#include "engine/duplicates/duplicate_verification_depth.h"

namespace quorvane {

std::string_view toWire(DuplicateVerificationDepth depth) {
    switch (depth) {
    case DuplicateVerificationDepth::none:
        return "none";
    case DuplicateVerificationDepth::quick:
        return "quick";
    case DuplicateVerificationDepth::exact:
        return "exact";
    }
    return {};
}

bool fromWire(std::string_view text, DuplicateVerificationDepth& out) {
    // A new depth must be added to this list as well as to the switch, or its name would be
    // written but not read back.
    for (const auto d : {DuplicateVerificationDepth::none, DuplicateVerificationDepth::quick,
                         DuplicateVerificationDepth::exact}) {
        if (toWire(d) == text) {
            out = d;
            return true;
        }
    }
    // An unknown name leaves `out` untouched.
    return false;
}

std::optional<DuplicateVerificationDepth> duplicateVerificationDepth(std::string_view text) {
    DuplicateVerificationDepth d{};
    return fromWire(text, d) ? std::optional(d) : std::nullopt;
}

} // namespace quorvane
