/*
 * Builds the error for a batch with a repeated action id: the factory looks up the text key and
 * German wording for the kind, fills in the id and hands the finished description to the private
 * constructor.
 */
#include "engine/cleanup/cleanup_batch_execution_error.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

const char* CleanupBatchExecutionError::textKey(Kind kind) noexcept {
    switch (kind) {
    case Kind::duplicateActionID:
        return "cleanup.error.duplicate_action";
    }
    return "";
}

const char* CleanupBatchExecutionError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::duplicateActionID:
        return "Eine Aktion ist mehrfach ausgewählt: %@";
    }
    return "";
}

CleanupBatchExecutionError CleanupBatchExecutionError::duplicateActionID(const std::string& actionID) {
    // The id goes into the text here and is also kept as payload, which operator== compares.
    std::string description =
        QVStrings::format(textKey(Kind::duplicateActionID), germanText(Kind::duplicateActionID), {actionID});
    return CleanupBatchExecutionError(Kind::duplicateActionID, actionID, std::move(description));
}

} // namespace quorvane
