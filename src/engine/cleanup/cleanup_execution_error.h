#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/support/error.h"

namespace quorvane {

// The executor's own errors: the journal could not be written (payload: the underlying error's
// description), the prepared plan is too old or no longer matches the disk, or the method cannot
// be applied to the plan (a link in place of a folder that holds, or is, the link's own target).
class CleanupExecutionError : public Error {
public:
    enum class Kind { journalUnavailable, planChanged, methodNotApplicable };

    static CleanupExecutionError journalUnavailable(const std::string& underlying);
    static CleanupExecutionError planChanged();
    static CleanupExecutionError methodNotApplicable();

    Kind kind() const noexcept { return m_kind; }
    // The underlying description for journalUnavailable; absent for the other cases.
    const std::optional<std::string>& underlying() const noexcept { return m_underlying; }

    bool operator==(const CleanupExecutionError& other) const noexcept {
        return m_kind == other.m_kind && m_underlying == other.m_underlying;
    }

    static const char* germanText(Kind kind) noexcept;

private:
    CleanupExecutionError(Kind kind, std::optional<std::string> underlying, std::string description)
        : Error(std::move(description)), m_kind(kind), m_underlying(std::move(underlying)) {}
    Kind m_kind;
    std::optional<std::string> m_underlying;
};

} // namespace quorvane
