// bench/support/threadtime.h — the processor time the calling thread has used, in ms: a
// figure beside wall-clock times that other work on a shared machine does not inflate.
#pragma once

#include <time.h>

#include <cstdint>

namespace benchsupport {

inline int64_t threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace benchsupport
