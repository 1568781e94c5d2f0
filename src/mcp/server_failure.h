#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane::mcp {

// The storage tools' own refusals. The descriptions are English: they go to an AI client, not to
// the application's user.
class ServerFailure : public Error {
public:
    enum class Kind { missingArgument, unknownScan, unknownAction, noHistory };

    static ServerFailure missingArgument(const std::string& name);
    // missingArgument("keeper_target_id") for an action that keeps one of its targets.
    static ServerFailure missingKeeper();
    static ServerFailure unknownScan();
    static ServerFailure unknownAction();
    static ServerFailure noHistory();

    Kind kind() const noexcept { return m_kind; }
    // The argument named by missingArgument; empty for the other cases.
    const std::string& argumentName() const noexcept { return m_argumentName; }

private:
    ServerFailure(Kind kind, std::string argumentName, std::string description)
        : Error(std::move(description)), m_kind(kind), m_argumentName(std::move(argumentName)) {}
    Kind m_kind;
    std::string m_argumentName;
};

} // namespace quorvane::mcp
