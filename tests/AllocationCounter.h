#pragma once

// The test executable interposes malloc, calloc and realloc (TestMain.cpp): every C++, JUCE and
// Eigen allocation ends there, and those made on a thread while its countAllocations is set are
// added to its allocations. Sanitizer builds bring their own allocator; there nothing is counted.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNT_ALLOCATIONS 1
#endif

namespace vorntest
{
extern thread_local bool countAllocations;
extern thread_local long allocations;

/** Counts this thread's allocations while it lives. */
struct AllocationScope
{
    AllocationScope() { allocations = 0; countAllocations = true; }
    ~AllocationScope() { countAllocations = false; }
    long count() const { return allocations; }
};
} // namespace vorntest
