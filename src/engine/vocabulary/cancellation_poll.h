#pragma once

#include "engine/support/cancellation.h"

namespace quorvane {

// The engine's poll between two units of work: wait while paused, then throw
// NativeScanError::cancelled when cancelled.
void pollCancellation(const NativeScanCancellation& token);

// Throws NativeScanError::cancelled when the token is cancelled; never waits.
void throwIfCancelled(const NativeScanCancellation& token);

} // namespace quorvane
