#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::app {

// The extension a user typed, in the form the type filter keeps: trimmed, lower-cased, leading dots
// dropped; at most 16 characters of letters, marks, digits, "-", "_" and "+". Empty when the text
// holds no valid extension.
std::string normalizedExtension(std::string_view text);

// The pieces of a typed list, split at white space, line breaks, "," and ";"; empty pieces dropped.
std::vector<std::string> extensionListPieces(std::string_view text);

// The lower-cased part of a file name after its last dot; empty without one, for a name that only
// starts with its dot (".profile") and for a name ending in a dot. The one extension rule of the
// type filter and the extension list.
std::string lowercasedFileExtension(std::string_view name);

} // namespace quorvane::app
