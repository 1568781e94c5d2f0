#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/error.h"

namespace quorvane {

// Why a batch could not be prepared: an action without a chosen keeper (payload: the action's id),
// or plans that touch the same part of the file system (payload: every overlapping path, sorted,
// and the ids of the actions involved, in the batch's order; the message names those actions by
// their titles as the rows show them, the first three, and how many more).
class CleanupBatchPreparationError : public Error {
public:
    enum class Kind { missingKeeper, overlappingActions };

    static CleanupBatchPreparationError missingKeeper(const std::string& actionID);
    // `titles`: the titles of the actions `actionIDs` names, in the same order.
    static CleanupBatchPreparationError overlappingActions(std::vector<std::string> paths,
                                                           std::vector<std::string> actionIDs,
                                                           const std::vector<std::string>& titles);

    Kind kind() const noexcept { return m_kind; }
    // The action id of missingKeeper; empty for overlappingActions.
    const std::string& actionID() const noexcept { return m_actionID; }
    // The ids of the overlapping actions; empty for missingKeeper.
    const std::vector<std::string>& actionIDs() const noexcept { return m_actionIDs; }
    // Every overlapping path of overlappingActions; empty for missingKeeper.
    const std::vector<std::string>& paths() const noexcept { return m_paths; }

    bool operator==(const CleanupBatchPreparationError& other) const noexcept {
        return m_kind == other.m_kind && m_actionID == other.m_actionID && m_paths == other.m_paths &&
               m_actionIDs == other.m_actionIDs;
    }

    static const char* textKey(Kind kind) noexcept;
    static const char* germanText(Kind kind) noexcept;

private:
    CleanupBatchPreparationError(Kind kind, std::string actionID, std::vector<std::string> paths,
                                 std::vector<std::string> actionIDs, std::string description)
        : Error(std::move(description)), m_kind(kind), m_actionID(std::move(actionID)), m_paths(std::move(paths)),
          m_actionIDs(std::move(actionIDs)) {}
    Kind m_kind;
    std::string m_actionID;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_actionIDs;
};

} // namespace quorvane
