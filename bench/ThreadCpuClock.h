#pragma once

// The benchmarks' clock: CPU time of the calling thread. Their goals are stated for one core, and
// on a loaded machine wall time also counts the time the thread waited for a core, which turned
// ratios between two timings (and multiples of a goal) into figures of the machine's load.

#include <ctime>

namespace vornbench
{

/** Milliseconds of CPU the calling thread has used so far. */
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

} // namespace vornbench
