// Thread priorities: on Linux (and so Android) each thread has its own nice value.
#include "engine/base/ThreadPriority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace engine {

bool lowerThisThreadToBackground() {
#if defined(__linux__)
    // Nice 10: what Android calls a background thread's priority.
    constexpr int kBackgroundNice = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, kBackgroundNice) == 0;
#else
    return false;
#endif
}

} // namespace engine
