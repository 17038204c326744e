#pragma once

// Heap allocations made on the calling thread while counting is on. The malloc hook that feeds
// these counters is defined once, in NamRealtimeTest.cpp; sanitizer builds bring their own
// allocator, and there it is absent and VORN_COUNTS_ALLOCATIONS stays undefined.

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNTS_ALLOCATIONS 1
#endif

namespace vorn::test
{
inline thread_local bool countAllocations = false;
inline thread_local long allocations = 0;

/** Counts this thread's allocations from construction to count(). */
struct AllocationScope
{
    AllocationScope() { allocations = 0; countAllocations = true; }
    ~AllocationScope() { countAllocations = false; }
    long count() const { countAllocations = false; return allocations; }
};
} // namespace vorn::test
