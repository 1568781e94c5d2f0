#pragma once

namespace quorvane::platform {

// Gives the calling thread a descriptor table of its own, a copy of the process's that keeps only
// `keep` and the standard streams: the thread's opens and closes then no longer queue on the one
// table all threads share. Every other copied descriptor is closed in it at once, so nothing
// another thread closes stays open because of this thread. Descriptors this thread opens mean
// nothing to other threads, and theirs nothing to it. False, with nothing changed, where the
// system does not allow it.
bool takePrivateDescriptorTable(int keep) noexcept;

// Grows the process's descriptor table at once to hold `count` descriptors above the lowest free
// one (within the descriptor limit), so that opening that many later does not grow it piece by
// piece while other threads open theirs: each growth of a table that threads share waits until
// every processor has passed a quiescent point (milliseconds on a virtual machine), and every
// thread that opens a descriptor meanwhile waits with it. `open` is any open descriptor. The
// table never shrinks; at 8 bytes a slot that costs little. False where the system refuses.
bool reserveDescriptors(int open, int count) noexcept;

} // namespace quorvane::platform
