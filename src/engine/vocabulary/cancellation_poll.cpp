/*
 * Lets a worker wait out a pause and turns cancellation into an exception.
 */
#include "engine/vocabulary/cancellation_poll.h"

#include "engine/vocabulary/native_scan_error.h"

namespace quorvane {

void pollCancellation(const NativeScanCancellation& token) {
    // Waiting comes first so that a cancel issued during the pause is noticed right after it.
    token.blockWhilePaused();
    throwIfCancelled(token);
}

void throwIfCancelled(const NativeScanCancellation& token) {
    if (token.isCancelled()) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
}

} // namespace quorvane
