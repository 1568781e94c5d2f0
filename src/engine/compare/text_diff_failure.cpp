/*
 * Builds the exception's message from its kind, passing the German text to the string lookup
 * twice.
 */
#include "engine/compare/text_diff_failure.h"

#include <string_view>

#include "engine/text/qv_strings.h"

namespace quorvane::TextDiff {

const char* Failure::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::notText:
        return "Diese Datei ist kein lesbarer Text — der Zeilenvergleich entfällt.";
    case Kind::tooLarge:
        return "Die Datei ist für den Zeilenvergleich zu groß.";
    }
    // Reached only by a value outside the enum; a new kind needs its own case above.
    return "";
}

Failure::Failure(Kind kind)
    : Error(QVStrings::text(germanText(kind), std::string_view(germanText(kind)))), m_kind(kind) {}

} // namespace quorvane::TextDiff
