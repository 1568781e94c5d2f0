#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// Why a batch could not be executed at all: two of the actions passed share an id (payload: that
// id), so which one a plan belongs to is unclear.
class CleanupBatchExecutionError : public Error {
public:
    enum class Kind { duplicateActionID };

    static CleanupBatchExecutionError duplicateActionID(const std::string& actionID);

    Kind kind() const noexcept { return m_kind; }
    const std::string& actionID() const noexcept { return m_actionID; }

    bool operator==(const CleanupBatchExecutionError& other) const noexcept {
        return m_kind == other.m_kind && m_actionID == other.m_actionID;
    }

    static const char* textKey(Kind kind) noexcept;
    static const char* germanText(Kind kind) noexcept;

private:
    CleanupBatchExecutionError(Kind kind, std::string actionID, std::string description)
        : Error(std::move(description)), m_kind(kind), m_actionID(std::move(actionID)) {}
    Kind m_kind;
    std::string m_actionID;
};

} // namespace quorvane
