/*
 * Picks the wording of a failed cleanup by the error's dynamic type, so a caller can catch
 * std::exception without knowing which kind was thrown.
 */
#include "engine/cleanup/cleanup_failure_text.h"

#include "engine/support/platform_error.h"
#include "engine/text/system_error_text.h"

namespace quorvane {

std::string cleanupFailureText(const std::exception& error, const std::string* item) {
    const auto* platformError = dynamic_cast<const PlatformError*>(&error);
    if (platformError == nullptr) {
        return error.what();
    }
    return text::fileOperationText(platformError->operation(), platformError->path(), platformError->errorNumber(),
                                   item);
}

} // namespace quorvane
