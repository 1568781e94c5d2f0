#pragma once

namespace quorvane::platform {

// For a program that scans, called once at its start: blocks up to 32 MiB come from the
// allocator's pool rather than each from a mapping of its own that is given back when freed. A
// scan makes and frees large lists one after another; pooled, each reuses pages the last one
// held, where a new mapping costs a page fault per page (about 15 microseconds each on some
// virtual machines). The price: memory freed after a scan stays with the process for the next
// one instead of going back to the system (up to 64 MiB of it at the pool's top). A library
// never calls it: the allocator is the program's to tune.
void poolLargeBlocks() noexcept;

} // namespace quorvane::platform
