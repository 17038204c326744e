#pragma once

// Counts heap allocations made on the calling thread while armed, for the tests that guard
// the audio thread. Every C++ and Eigen allocation ends in malloc, so the hooks in
// AllocationCounter.cpp see them all. Sanitizer builds bring their own allocator; there the
// count is off and VORN_COUNT_ALLOCATIONS is not defined.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNT_ALLOCATIONS 1
#endif

namespace testalloc
{
extern thread_local bool armed;
extern thread_local long count;

/** Counts the allocations of the calling thread for as long as it lives. */
struct Scope
{
    Scope() { count = 0; armed = true; }
    ~Scope() { armed = false; }
    long allocations() const { return count; }
};
} // namespace testalloc
