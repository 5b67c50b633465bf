#pragma once
// The stand-ins' waits: short sleeps in bounded polling loops, measured on the monotonic clock.

#include <cstdint>

namespace scm {

void sleepMs(int ms);
int64_t monotonicMs();

} // namespace scm
