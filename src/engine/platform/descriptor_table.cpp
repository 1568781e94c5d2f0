#include "engine/platform/descriptor_table.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvane::platform {

namespace {

bool closeRange(unsigned first, unsigned last, unsigned flags) noexcept {
    return ::syscall(SYS_close_range, first, last, flags) == 0;
}

} // namespace

bool takePrivateDescriptorTable(int keep) noexcept {
    if (keep < 0) {
        return false;
    }
    // The first call copies the table for this thread and closes copies in it; the second, on the
    // thread's own table, those above `keep`. Standard input, output and error stay: a report
    // written from the thread still reaches them.
    constexpr unsigned kFirstClosed = 3;
    const auto kept = static_cast<unsigned>(keep);
    if (kept <= kFirstClosed) {
        const unsigned first = kept == kFirstClosed ? kFirstClosed + 1 : kFirstClosed;
        return closeRange(first, ~0U, CLOSE_RANGE_UNSHARE);
    }
    if (!closeRange(kFirstClosed, kept - 1, CLOSE_RANGE_UNSHARE)) {
        return false;
    }
    (void)closeRange(kept + 1, ~0U, 0);
    return true;
}

} // namespace quorvane::platform
