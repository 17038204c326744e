// The counting hooks: malloc, calloc and realloc of this executable count while a Scope is armed
// on the calling thread, then hand over to the C library.

#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

namespace testalloc
{
thread_local bool armed = false;
thread_local long count = 0;
}

#ifdef VORN_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* malloc (size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t count, size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_calloc (count, n);
}
extern "C" void* realloc (void* p, size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_realloc (p, n);
}
#endif

// JUCE's message manager and leak detectors must live for the whole run.
