/*
 * Builds the localised message of a refused comparison while the error is constructed, from the
 * German text and lookup key of its kind.
 */
#include "engine/compare/path_comparison_error.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

std::string describe(PathComparisonError::Kind kind, const std::optional<std::string>& path) {
    const char* german = PathComparisonError::germanText(kind);
    if (kind == PathComparisonError::Kind::unavailable) {
        // Fills the single "%@" of the text with the path; an unavailable error made without a
        // path shows an empty string there.
        return QVStrings::format(PathComparisonError::textKey(kind), german, {path.value_or(std::string())});
    }
    return QVStrings::text(german, german);
}

} // namespace

PathComparisonError::PathComparisonError(Kind kind) : Error(describe(kind, std::nullopt)), m_kind(kind) {}

// The base class is initialised before the members, so describe() still reads the full path before
// it is moved into m_path.
PathComparisonError::PathComparisonError(Kind kind, std::string path)
    : Error(describe(kind, path)), m_kind(kind), m_path(std::move(path)) {}

const char* PathComparisonError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::unavailable:
        return "Der Vergleichsbereich ist nicht verfügbar: %@";
    case Kind::identicalScopes:
        return "Bitte zwei unterschiedliche Ordner oder Volumes auswählen.";
    case Kind::nestedScopes:
        return "Bitte unabhängige Bereiche wählen; ein Vergleichsbereich darf nicht im anderen liegen.";
    }
    return "";
}

const char* PathComparisonError::textKey(Kind kind) noexcept {
    return kind == Kind::unavailable ? "comparison.error.unavailable" : germanText(kind);
}

} // namespace quorvane
