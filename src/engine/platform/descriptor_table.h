#pragma once

namespace quorvane::platform {

// Gives the calling thread a descriptor table of its own, a copy of the process's that keeps only
// `keep` and the standard streams: the thread's opens and closes then no longer queue on the one
// table all threads share. Every other copied descriptor is closed in it at once, so nothing
// another thread closes stays open because of this thread. Descriptors this thread opens mean
// nothing to other threads, and theirs nothing to it. False, with nothing changed, where the
// system does not allow it.
bool takePrivateDescriptorTable(int keep) noexcept;

} // namespace quorvane::platform
