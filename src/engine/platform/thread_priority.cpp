#include "engine/platform/thread_priority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvane::platform {

namespace {

// Linux keeps the nice value per thread: PRIO_PROCESS with a thread's id sets that thread's only.
id_t thisThread() noexcept { return static_cast<id_t>(::gettid()); }

} // namespace

int currentNiceValue() noexcept {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, thisThread());
    return errno == 0 ? value : 0;
}

bool runAtUtilityPriority() noexcept {
    if (currentNiceValue() >= kUtilityNiceValue) {
        return true;
    }
    return ::setpriority(PRIO_PROCESS, thisThread(), kUtilityNiceValue) == 0;
}

} // namespace quorvane::platform
