#include "engine/platform/descriptor_table.h"

#include <algorithm>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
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

bool reserveDescriptors(int open, int count) noexcept {
    if (count <= 0) {
        return true;
    }
    // Descriptors are handed out lowest first: those opened later lie at or above the lowest free
    // one. A duplicate at the highest of them makes the table reach it in one growth.
    const int lowest = ::fcntl(open, F_DUPFD_CLOEXEC, 0);
    if (lowest < 0) {
        return false;
    }
    ::close(lowest);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    long long highest = static_cast<long long>(lowest) + count - 1;
    if (limit.rlim_cur != RLIM_INFINITY) {
        highest = std::min(highest, static_cast<long long>(limit.rlim_cur) - 1);
    }
    if (highest <= lowest) {
        return true;
    }
    const int far = ::fcntl(open, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (far < 0) {
        return false;
    }
    ::close(far);
    return true;
}

} // namespace quorvane::platform
