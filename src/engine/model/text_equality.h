#pragma once

// Text equality of the key figures and actions: canonical equivalence (equal NFC forms).

#include <optional>
#include <string>

#include "engine/support/unicode.h"

namespace quorvane::modeltext {

inline bool equal(const std::string& a, const std::string& b) { return unicode::equalNFC(a, b); }

inline bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || equal(*a, *b);
}

} // namespace quorvane::modeltext
