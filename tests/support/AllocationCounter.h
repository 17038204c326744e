#pragma once

// Counts what the calling thread asks of the allocator while armed, for the tests that guard the
// audio thread: every entry of the C library's allocator (malloc, calloc, realloc, free and the
// aligned ones: posix_memalign, aligned_alloc, memalign, valloc, pvalloc), which is also where
// every form of operator new and delete ends, and pthread mutex locks. Sanitizer builds bring
// their own allocator; there the count is off and VORN_COUNT_ALLOCATIONS is not defined.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNT_ALLOCATIONS 1
#endif

namespace testalloc
{
extern thread_local bool armed;
extern thread_local long count; // allocations, reallocations and frees
extern thread_local long locks; // blocking pthread mutex locks

/** Counts the allocator calls and mutex locks of the calling thread for as long as it lives. */
struct Scope
{
    Scope() { count = 0; locks = 0; armed = true; }
    ~Scope() { armed = false; }
    long allocations() const { return count; }
    long mutexLocks() const { return locks; }
};
} // namespace testalloc
