#pragma once

namespace quorvane::platform {

// The nice value of long background work the user waits on but does not watch frame by frame,
// such as a scan: below the window's thread, so that a window painting while a scan keeps every
// processor busy gets its processor at once.
constexpr int kUtilityNiceValue = 10;

// Puts the calling thread, and every thread it starts from now on, at kUtilityNiceValue, unless
// it already runs lower. Only for a thread that ends with its work: a thread without privileges
// cannot come back. False where the system refuses.
bool runAtUtilityPriority() noexcept;

// The calling thread's nice value.
int currentNiceValue() noexcept;

} // namespace quorvane::platform
