#pragma once

#include <optional>
#include <string>

#include "engine/support/error.h"

namespace quorvane {

// Why a two-scope comparison or a folder diff refused its scopes: a scope that cannot be walked,
// the same scope twice, or one scope inside the other.
class PathComparisonError : public Error {
public:
    enum class Kind { unavailable, identicalScopes, nestedScopes };

    // For identicalScopes and nestedScopes.
    explicit PathComparisonError(Kind kind);
    // For unavailable: the scope's path.
    PathComparisonError(Kind kind, std::string path);

    Kind kind() const noexcept { return m_kind; }
    // The scope of unavailable; absent for the other cases.
    const std::optional<std::string>& path() const noexcept { return m_path; }

    bool operator==(const PathComparisonError& other) const noexcept {
        return m_kind == other.m_kind && m_path == other.m_path;
    }

    // The German default text of a case: a format with one "%@" for unavailable.
    static const char* germanText(Kind kind) noexcept;
    // The lookup key: "comparison.error.unavailable", else the German text itself.
    static const char* textKey(Kind kind) noexcept;

private:
    Kind m_kind;
    std::optional<std::string> m_path;
};

} // namespace quorvane
