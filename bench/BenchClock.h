// CPU clocks of the benches: the calling thread's, and the whole process's
// (every thread, as the peers' host counts it), in seconds.
#pragma once

#include <ctime>

namespace tembra::bench
{
inline double secondsOf(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1.0e-9;
}

inline double threadCpuSeconds() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }
} // namespace tembra::bench
