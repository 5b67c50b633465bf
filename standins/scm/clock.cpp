/*
 * Wraps nanosleep and the monotonic clock in whole milliseconds.
 */
#include "clock.h"

#include <cerrno>
#include <time.h>

namespace scm {

void sleepMs(int ms)
{
    timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    // A signal leaves the unslept rest in pause, so the loop sleeps for that rest only.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int64_t monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace scm
